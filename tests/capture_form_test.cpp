// The reader of captures and of the replay's state file, on its own: the
// lines it takes and where they begin, wherever the file's pieces end; what
// the runners' check refuses; and the claims a state file counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_capture_form.h"
#include "sim_process.h"
#include "support/child_process.h"

namespace {

// One reader, as the programs have one: static, for its size.
sim_capture_reader reader;

struct opened_file {
	std::string path;
	sim_file file = sim_no_file;

	opened_file(const std::string &name, const std::string &text)
	    : path(::testing::UnitTest::GetInstance()->current_test_info()->name() + name)
	{
		char reason[256];
		if (write_file(path, text))
			file = sim_file_open(path.c_str(), reason, sizeof reason);
	}
	~opened_file()
	{
		if (file != sim_no_file)
			sim_file_close(file);
		remove_file(path);
	}
	opened_file(const opened_file &) = delete;
	opened_file &operator=(const opened_file &) = delete;
};

struct taken_line {
	std::string text;
	long long offset;
};

// Every line from the reader's place on.
std::vector<taken_line> lines_left()
{
	std::vector<taken_line> lines;
	char *line = nullptr;
	while (sim_capture_next_line(&reader, &line) > 0)
		lines.push_back({line, reader.last_offset});
	return lines;
}

// Lines that end within the first piece, across its end, a line longer
// than a piece, CR LF and an empty line; a last line without its line end
// was cut short, and is no line.
TEST(CaptureReader, TakesEachLineAndWhereItBegins)
{
	const std::string across(4090, 'a');
	const std::string longer(9000, 'b');
	const opened_file file(".capture", "one\n" + across + "\r\n\n" + longer + "\nlast\n");
	ASSERT_NE(file.file, sim_no_file);
	sim_capture_read_from(&reader, file.file);
	const std::vector<taken_line> lines = lines_left();
	const long long longer_at = 4 + static_cast<long long>(across.size()) + 2 + 1;
	const std::vector<std::pair<std::string, long long>> expected = {{"one", 0},
									 {across, 4},
									 {"", longer_at - 1},
									 {longer, longer_at},
									 {"last", longer_at + 9001}};
	ASSERT_EQ(lines.size(), expected.size());
	for (size_t i = 0; i < lines.size(); i++) {
		EXPECT_EQ(lines[i].text, expected[i].first) << "line " << i;
		EXPECT_EQ(lines[i].offset, expected[i].second) << "line " << i;
	}
	EXPECT_EQ(sim_capture_tell(&reader), longer_at + 9006);

	// Back to a line within what was read last, and to one before it.
	for (const auto &line : {expected[4], expected[1], expected[0]}) {
		sim_capture_seek(&reader, line.second);
		const std::vector<taken_line> again = lines_left();
		ASSERT_FALSE(again.empty());
		EXPECT_EQ(again[0].text, line.first);
		EXPECT_EQ(again[0].offset, line.second);
		EXPECT_EQ(again.back().text, "last");
	}

	const opened_file cut(".cut",
			      "one\nquillon 1 call: quill_tap_motor_on(handle, &status) = 1, status 25");
	ASSERT_NE(cut.file, sim_no_file);
	sim_capture_read_from(&reader, cut.file);
	char *line = nullptr;
	EXPECT_EQ(sim_capture_next_line(&reader, &line), 1);
	EXPECT_EQ(sim_capture_next_line(&reader, &line), -1);
	EXPECT_EQ(std::string(reader.reason),
		  "its last line, at byte 4, has no line end: the capture was cut short");

	// The same reader reads another file from its beginning.
	const opened_file other(".other", "first\nsecond\n");
	ASSERT_NE(other.file, sim_no_file);
	sim_capture_read_from(&reader, other.file);
	const std::vector<taken_line> other_lines = lines_left();
	ASSERT_EQ(other_lines.size(), 2U);
	EXPECT_EQ(other_lines[0].text, "first");
	EXPECT_EQ(other_lines[1].offset, 6);
}

#ifndef _WIN32
// A file the system cannot read says why; the reader then reads another
// file afresh, keeping nothing of the first.
TEST(CaptureReader, FailedReadSaysWhyAndEachFileStartsAfresh)
{
	char reason[256];
	const sim_file folder = sim_file_open(".", reason, sizeof reason);
	ASSERT_NE(folder, sim_no_file) << reason;
	sim_capture_read_from(&reader, folder);
	char *line = nullptr;
	EXPECT_EQ(sim_capture_next_line(&reader, &line), -1);
	EXPECT_EQ(reader.read_failed, 1);
	EXPECT_EQ(std::string(reader.reason), "Is a directory");
	sim_file_close(folder);

	const opened_file file(".capture", "first\n");
	ASSERT_NE(file.file, sim_no_file);
	sim_capture_read_from(&reader, file.file);
	EXPECT_EQ(reader.read_failed, 0);
	EXPECT_EQ(std::string(reader.reason), "");
	ASSERT_EQ(sim_capture_next_line(&reader, &line), 1);
	EXPECT_EQ(std::string(line), "first");

	const opened_file next(".next", "second\n");
	ASSERT_NE(next.file, sim_no_file);
	sim_capture_read_from(&reader, next.file);
	ASSERT_EQ(sim_capture_next_line(&reader, &line), 1);
	EXPECT_EQ(std::string(line), "second");
}
#endif

TEST(CaptureReader, LineLongerThanItsLimitIsRefused)
{
	const std::string longest(sim_capture_line_max, 'x');
	for (const bool too_long : {false, true}) {
		SCOPED_TRACE(too_long ? "too long" : "longest");
		const opened_file file(".capture", "head\n" + longest + (too_long ? "x" : "") + "\nafter\n");
		ASSERT_NE(file.file, sim_no_file);
		sim_capture_read_from(&reader, file.file);
		char *line = nullptr;
		ASSERT_EQ(sim_capture_next_line(&reader, &line), 1);
		const int got = sim_capture_next_line(&reader, &line);
		if (!too_long) {
			EXPECT_EQ(got, 1);
			EXPECT_TRUE(std::string(line) == longest);
			continue;
		}
		EXPECT_EQ(got, -1);
		EXPECT_EQ(reader.read_failed, 0);
		EXPECT_EQ(std::string(reader.reason), "the line at byte 5 is longer than 65535 bytes");
	}
}

// What the runners refuse before anything runs, and what they let by:
// runs open at once are counted for each library, and a run ends at its
// setting or where its id opens a run anew.
TEST(CaptureReader, CheckCountsTheRunsOpenAtOnce)
{
	const auto runs = [](const std::string &library, int first, int count) {
		std::string text;
		for (int i = first; i < first + count; i++)
			text += library + " " + std::to_string(i) + " run: motorswitch on\n";
		return text;
	};
	const int most = sim_capture_open_max;
	const std::string head = "quillon-sim capture 2\ncommand: sh script\n";
	struct check_case {
		const char *what;
		std::string text;
		int fault;
		const char *reason;
	};
	const check_case cases[] = {
		{"as many open as may be", head + runs("quillon", 1, most), sim_capture_sound, ""},
		{"one more", head + runs("quillon", 1, most + 1), sim_capture_too_big,
		 "more than 4096 runs of quillon are open at once at byte "},
		{"one ended by its setting",
		 head + runs("quillon", 1, most) + "quillon 7 setting: QUILLON_SIM=open=0\n" +
			 runs("quillon", most + 1, 1),
		 sim_capture_sound, ""},
		{"one ended by its id opening a run anew",
		 head + runs("quillon", 1, most) + runs("quillon", 7, 1), sim_capture_sound, ""},
		{"a run ended, its id beginning a run again, and as many others",
		 head + runs("quillon", 7, 1) + "quillon 7 setting: QUILLON_SIM=open=0\n" +
			 runs("quillon", 7, 1) + runs("quillon", 10000, most),
		 sim_capture_too_big, "more than 4096 runs of quillon are open at once at byte "},
		{"a setting of another library ends none",
		 head + runs("quillon", 1, most) + "quillon-vireo 7 setting: QUILLON_VIREO_SIM=init=0\n" +
			 runs("quillon", most + 1, 1),
		 sim_capture_too_big, "more than 4096 runs of quillon are open at once at byte "},
		{"each library counts its own",
		 head + runs("quillon", 1, most) + runs("quillon-vireo", 1, most), sim_capture_sound, ""},
		{"not a capture", "quillon-sim capture 3\n", sim_capture_not_one,
		 "its first line is not 'quillon-sim capture 2'"},
		{"empty", "", sim_capture_not_one, "its first line is not 'quillon-sim capture 2'"},
	};
	for (const check_case &c : cases) {
		SCOPED_TRACE(c.what);
		const opened_file file(".capture", c.text);
		ASSERT_NE(file.file, sim_no_file);
		sim_capture_read_from(&reader, file.file);
		EXPECT_EQ(sim_capture_check(&reader), c.fault);
		EXPECT_EQ(std::string(reader.reason).substr(0, strlen(c.reason)), c.reason);
	}
}

// A state line is read back as it was written, for its own command only;
// a line of another command, or one torn or changed, is no record of it.
TEST(StateRecord, ReadsBackItsOwnLineOnly)
{
	const std::string key = "quillon motorswitch on";
	const sim_state_record written = {3, 2, 4, 1234, 98765, -1};
	char text[512];
	const size_t length = sim_state_line(text, sizeof text, &written, key.data(), key.size());
	ASSERT_GT(length, key.size());
	const std::string line(text, length - 1);
	ASSERT_EQ(text[length - 1], '\n');
	EXPECT_EQ(line.substr(0, 21), "00000000000000000003 ");
	sim_state_record read = sim_state_none;
	ASSERT_EQ(sim_state_read(line.data(), line.size(), key.data(), key.size(), &read), 1);
	EXPECT_EQ(read.claimed, 3);
	EXPECT_EQ(read.first, 2);
	EXPECT_EQ(read.last, 4);
	EXPECT_EQ(read.group, 1234);
	EXPECT_EQ(read.resume, 98765);
	EXPECT_EQ(read.index, -1);
	const std::string others[] = {
		line.substr(0, line.size() - 1),                  // its command cut short
		line + " -x",                                     // another command
		"1" + line.substr(1, 19) + "x" + line.substr(21), // no blank after a number
		"99999999999999999999" + line.substr(20),         // past the largest number
		line.substr(0, 5) + "a" + line.substr(6),         // not a digit
	};
	for (const std::string &other : others) {
		sim_state_record untouched = sim_state_none;
		EXPECT_EQ(sim_state_read(other.data(), other.size(), key.data(), key.size(), &untouched), 0)
			<< other;
	}
	EXPECT_EQ(sim_state_line(text, key.size() + 100, &written, key.data(), key.size()), 0U)
		<< "a line that does not fit";
}

} // namespace
