// The call record when several runs share it, when its path is any text,
// and when it cannot be written: every line arrives whole or not at all,
// and a line that cannot be written fails its call.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

const std::string tape_open = "quill_driver_open_ex(&handle, NULL) = 0";
const std::string tape_calls[] = {tape_open, "quill_tap_get_ver(handle, &status) = 1, status 1",
				  "quill_tap_motor_on(handle, &status) = 1, status 8",
				  "quill_driver_close(handle) = 0"};
const std::string vireo_calls[] = {"quillon_plugin_init() = 0",
				   "quillon_plugin_driver_open(&handle, NULL) = 0",
				   "vireo_plugin_control_msg(handle, 4) = 0",
				   "quillon_plugin_driver_close(handle) = 0", "quillon_plugin_uninit() = 0"};

TEST(Record, RunsAtOnceKeepEveryLineWhole)
{
	const int runs = 60;
	const std::string record = "shared.calls";
	remove_file(record);
	set_env(tape_adapter.record_var, record);
	set_env(vireo_adapter.record_var, record);

	std::vector<child_process> children;
	for (int i = 0; i < runs; i++) {
		const std::string base = "shared-" + std::to_string(i);
		children.push_back(start_child(sibling_program("motorswitch"), {"on"}, base + "-m.out",
					       base + "-m.err", true));
		children.push_back(start_child(sibling_program("vireoboot"), {}, base + "-v.out",
					       base + "-v.err", true));
	}
	for (const child_process &child : children)
		release_child(child);
	for (size_t i = 0; i < children.size(); i++)
		EXPECT_EQ(wait_child(children[i]), 0) << "run " << i;
	unset_env(tape_adapter.record_var);
	unset_env(vireo_adapter.record_var);
	for (int i = 0; i < runs; i++) {
		const std::string base = "shared-" + std::to_string(i);
		for (const char *file : {"-m.out", "-m.err", "-v.out", "-v.err"})
			remove_file(base + file);
	}

	// Every line of every run, each one whole and ended as the system ends
	// lines.
	std::map<std::string, int> expected;
	for (const std::string &line : tape_calls)
		expected[native_text(line + "\n")] = runs;
	for (const std::string &line : vireo_calls)
		expected[native_text(line + "\n")] = runs;
	std::map<std::string, int> seen;
	const std::string text = read_file(record, false);
	for (size_t start = 0; start < text.size();) {
		size_t end = text.find('\n', start);
		ASSERT_NE(end, std::string::npos) << "the record ends in a torn line";
		seen[text.substr(start, end + 1 - start)]++;
		start = end + 1;
	}
	EXPECT_EQ(seen, expected);
	remove_file(record);
}

TEST(Record, PathInAnyScript)
{
	// Cyrillic and CJK are outside every ANSI code page but one.
	const std::string record = "Жрец-記録.calls";
	remove_file(record);
	tool_run run = run_tool("motorswitch", {"on"}, tape_adapter, "", record);
	EXPECT_EQ(run.exit_status, 0);
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(split_lines(read_file(record, true)),
		  std::vector<std::string>(std::begin(tape_calls), std::end(tape_calls)));
	remove_file(record);
}

// A record in a folder that does not exist fails the first call, with one
// line on standard error that names the variable, the path and the reason.
TEST(Record, UnwritableRecordFailsTheFirstCall)
{
	const std::string record = "no-such-folder/calls.txt";

	tool_run tape = run_tool("motorswitch", {"on"}, tape_adapter, "", record);
	EXPECT_EQ(tape.out,
		  native_text("\nmotorswitch v1.00 - Commodore 1530/1531 tape control\n"
			      "Switches the cassette drive motor through the Arrowreel tape adapter.\n\n"
			      "* Turning tape motor on.\n\nDriver error.\n\n"));
	EXPECT_EQ(tape.exit_status, failed_exit_status());
	const std::string tape_complaint = "quillon: QUILLON_SIM_RECORD: cannot write '" + record + "': ";
	EXPECT_EQ(tape.err.substr(0, tape_complaint.size()), tape_complaint);
	EXPECT_GT(tape.err.size(), tape_complaint.size() + 2);
	EXPECT_EQ(tape.err.find('\n'), tape.err.size() - 1) << tape.err;

	tool_run vireo = run_tool("vireoboot", {}, vireo_adapter, "", record);
	const std::string vireo_complaint =
		"quillon-vireo: QUILLON_VIREO_SIM_RECORD: cannot write '" + record + "': ";
	const std::string aborting = native_text("initialization error, aborting\n");
	EXPECT_EQ(vireo.err.substr(0, vireo_complaint.size()), vireo_complaint);
	ASSERT_GT(vireo.err.size(), vireo_complaint.size() + aborting.size());
	EXPECT_EQ(vireo.err.substr(vireo.err.size() - aborting.size()), aborting);
	EXPECT_EQ(vireo.exit_status, 1);
}

#ifndef _WIN32

// A file that takes only so many more bytes: a file size limit, with
// SIGXFSZ ignored or at its default (which ends a run that writes past the
// limit), for the runs started meanwhile.
class file_size_limit {
      public:
	file_size_limit(rlim_t bytes, bool signal_ignored)
	{
		getrlimit(RLIMIT_FSIZE, &saved_);
		rlimit limit = saved_;
		limit.rlim_cur = bytes;
		setrlimit(RLIMIT_FSIZE, &limit);
		saved_handler_ = signal(SIGXFSZ, signal_ignored ? SIG_IGN : SIG_DFL);
	}
	~file_size_limit()
	{
		setrlimit(RLIMIT_FSIZE, &saved_);
		signal(SIGXFSZ, saved_handler_);
	}
	file_size_limit(const file_size_limit &) = delete;
	file_size_limit &operator=(const file_size_limit &) = delete;

      private:
	rlimit saved_ = {};
	void (*saved_handler_)(int) = nullptr;
};

struct unwritable_case {
	const char *name;
	const char *program;
	std::string record;
	size_t room; // bytes the record takes before it is full; 0 for no limit
	std::string out;
	std::string err;
	int exit_status;
	std::vector<std::string> calls; // the record's lines afterwards
};

const std::string banner = "\nmotorswitch v1.00 - Commodore 1530/1531 tape control\n"
			   "Switches the cassette drive motor through the Arrowreel tape adapter.\n\n"
			   "* Turning tape motor on.\n";

std::string cannot_write(const char *library, const char *var, const std::string &path, const char *reason)
{
	return std::string(library) + ": " + var + ": cannot write '" + path + "': " + reason + "\n";
}

std::vector<std::string> lines(std::vector<std::string> first, const std::vector<std::string> &then)
{
	first.insert(first.end(), then.begin(), then.end());
	return first;
}

TEST(Record, UnwritableRecordFailsEveryCall)
{
	const std::string full = "full.calls";
	const std::string fifo = "no-reader.fifo";
	const std::string folder = "record-folder.calls";
	const std::string socket_path = "record.socket";
	// The limit holds for every file the run writes, its output too: the
	// record starts with more than the output takes.
	const int earlier_lines = 250;
	std::string prefix;
	for (int i = 0; i < earlier_lines; i++)
		prefix += "an earlier line\n";
	const std::vector<std::string> earlier(earlier_lines, "an earlier line");
	const char *tape_var = tape_adapter.record_var;
	const char *vireo_var = vireo_adapter.record_var;
	const char *too_large = "File too large";

	const unwritable_case cases[] = {
		{"no space on the device",
		 "motorswitch",
		 "/dev/full",
		 0,
		 banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_var, "/dev/full", "No space left on device"),
		 255,
		 {}},
		{"a FIFO that nobody reads",
		 "motorswitch",
		 fifo,
		 0,
		 banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_var, fifo, "a FIFO that nobody reads"),
		 255,
		 {}},
		{"a folder that does not exist",
		 "motorswitch",
		 "no-such-folder/calls",
		 0,
		 banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_var, "no-such-folder/calls", "No such file or directory"),
		 255,
		 {}},
		// A socket refuses the open as a FIFO without a reader does, and
		// is no FIFO.
		{"a socket",
		 "motorswitch",
		 socket_path,
		 0,
		 banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_var, socket_path, "No such device or address"),
		 255,
		 {}},
		{"a folder",
		 "vireoboot",
		 folder,
		 0,
		 "",
		 cannot_write("quillon-vireo", vireo_var, folder, "Is a directory") +
			 "initialization error, aborting\n",
		 1,
		 {}},
		// The open's line fits, and five bytes more: the version query and
		// the close fail, and neither leaves a fragment.
		{"full after the open", "motorswitch", full, prefix.size() + tape_open.size() + 1 + 5,
		 banner + "\nReturned error [get_ver]: -1\n\n",
		 cannot_write("quillon", tape_var, full, too_large) +
			 cannot_write("quillon", tape_var, full, too_large),
		 255, lines(earlier, {tape_open})},
		{"full after the init", "vireoboot", full, prefix.size() + vireo_calls[0].size() + 1 + 5, "",
		 cannot_write("quillon-vireo", vireo_var, full, too_large) +
			 "initialization error, aborting\n",
		 1, lines(earlier, {vireo_calls[0]})},
		{"full after the open of the vireo adapter", "vireoboot", full,
		 prefix.size() + vireo_calls[0].size() + vireo_calls[1].size() + 2, "",
		 cannot_write("quillon-vireo", vireo_var, full, too_large) +
			 "error entering bootloader mode, aborting\n" +
			 cannot_write("quillon-vireo", vireo_var, full, too_large) +
			 cannot_write("quillon-vireo", vireo_var, full, too_large),
		 1, lines(earlier, {vireo_calls[0], vireo_calls[1]})},
	};

	remove_file(fifo);
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	rmdir(folder.c_str());
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
	remove_file(socket_path);
	const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
	ASSERT_GE(listener, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
	ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
	for (const unwritable_case &c : cases) {
		// The same outcome whether SIGXFSZ is ignored or not: no line is
		// written past the limit.
		for (bool signal_ignored : {true, false}) {
			SCOPED_TRACE(std::string(c.name) + (signal_ignored ? ", SIGXFSZ ignored" : ""));
			if (c.room > 0) {
				FILE *file = fopen(full.c_str(), "wb");
				ASSERT_NE(file, nullptr);
				fputs(prefix.c_str(), file);
				fclose(file);
			}
			const bool tape = std::string(c.program) == "motorswitch";
			tool_run run;
			{
				file_size_limit limit(c.room > 0 ? c.room : RLIM_INFINITY, signal_ignored);
				run = tape ? run_tool("motorswitch", {"on"}, tape_adapter, "", c.record)
					   : run_tool("vireoboot", {}, vireo_adapter, "", c.record);
			}
			EXPECT_EQ(run.out, c.out);
			EXPECT_EQ(run.err, c.err);
			EXPECT_EQ(run.exit_status, c.exit_status);
			if (c.room > 0) {
				EXPECT_EQ(split_lines(read_file(full, true)), c.calls);
			}
		}
	}
	remove_file(full);
	remove_file(fifo);
	rmdir(folder.c_str());
	close(listener);
	remove_file(socket_path);
}

// A file size limit holds for files only: a record on a device takes a
// line longer than the limit.
TEST(Record, FileSizeLimitLeavesDevicesAlone)
{
	if (under_valgrind())
		GTEST_SKIP() << "under Valgrind, whose own files would take the limit too";
	tool_run run;
	{
		// The output's files are limited too; the status tells.
		file_size_limit limit(8, true);
		run = run_tool("motorswitch", {"on"}, tape_adapter, "", "/dev/null");
	}
	EXPECT_EQ(run.exit_status, 0) << run.err;
}

// A volume that fills in the middle of a line: the first write of the line
// is short, and only the next one tells why. The call fails with that
// reason, and the piece written is cut off again, also at the very start
// of the file.
TEST(Record, ShortWriteLeavesNothing)
{
	const std::string record = "short.calls";
	struct short_case {
		const char *name;
		const char *program;
		std::string before; // the record's content before the run
		const char *piece;  // bytes of the line the first write takes
		std::string out;
		std::string err;
		int exit_status;
	};
	const short_case cases[] = {
		{"at the start of the record", "motorswitch", "", "10", banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_adapter.record_var, record, "No space left on device"), 255},
		{"after earlier lines", "motorswitch", "an earlier line\nand another\n", "1",
		 banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_adapter.record_var, record, "No space left on device"), 255},
		{"the vireo adapter's init", "vireoboot", "an earlier line\n", "5", "",
		 cannot_write("quillon-vireo", vireo_adapter.record_var, record, "No space left on device") +
			 "initialization error, aborting\n",
		 1},
	};
	if (programs_emulated())
		GTEST_SKIP() << "a library preloaded into the emulator would not reach the program";
	scoped_env sanitizer("ASAN_OPTIONS", scoped_env::preload_allowed_sanitizer_options());
	for (const short_case &c : cases) {
		SCOPED_TRACE(c.name);
		FILE *file = fopen(record.c_str(), "wb");
		ASSERT_NE(file, nullptr);
		fputs(c.before.c_str(), file);
		fclose(file);
		const bool tape = std::string(c.program) == "motorswitch";
		tool_run run;
		{
			scoped_env preload("LD_PRELOAD", FILE_FAULTS_LIBRARY);
			scoped_env folder("LD_LIBRARY_PATH", FILE_FAULTS_FOLDER);
			scoped_env piece("QUILLON_TEST_SHORT_WRITE", c.piece);
			run = tape ? run_tool("motorswitch", {"on"}, tape_adapter, "", record)
				   : run_tool("vireoboot", {}, vireo_adapter, "", record);
		}
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.err, c.err);
		EXPECT_EQ(run.exit_status, c.exit_status);
		EXPECT_EQ(read_file(record, true), c.before);
	}
	remove_file(record);
}

// The other ways a file system can keep a line from being written whole:
// where files cannot be locked, a line still goes in alone, but a piece of
// one is left, since cutting it off could take another writer's line; an
// append mode that cannot be set, and a close that reports a lost write,
// fail the call.
TEST(Record, MisbehavingFileSystem)
{
	const std::string record = "misbehaving.calls";
	const std::string before = "an earlier line\n";
	std::string all_calls = before;
	for (const std::string &line : tape_calls)
		all_calls += line + "\n";
	struct fault_case {
		const char *name;
		const char *fault;
		const char *piece; // QUILLON_TEST_SHORT_WRITE, or nullptr
		std::string out;
		std::string err;
		int exit_status;
		std::string left; // the record afterwards
	};
	const fault_case cases[] = {
		{"no locks", "lock", nullptr, banner + "\n", "", 0, all_calls},
		{"no locks, and the volume fills in a line", "lock", "10", banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_adapter.record_var, record, "No space left on device"), 255,
		 before + tape_open.substr(0, 10)},
		{"an append mode that cannot be set", "mode", nullptr, banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_adapter.record_var, record, "Invalid argument"), 255, before},
		{"a close that reports a lost write", "close", nullptr, banner + "\nDriver error.\n\n",
		 cannot_write("quillon", tape_adapter.record_var, record, "Input/output error"), 255,
		 before + tape_open + "\n"},
	};
	if (programs_emulated())
		GTEST_SKIP() << "a library preloaded into the emulator would not reach the program";
	scoped_env sanitizer("ASAN_OPTIONS", scoped_env::preload_allowed_sanitizer_options());
	for (const fault_case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(write_file(record, before));
		tool_run run;
		{
			scoped_env preload("LD_PRELOAD", FILE_FAULTS_LIBRARY);
			scoped_env folder("LD_LIBRARY_PATH", FILE_FAULTS_FOLDER);
			scoped_env fault("QUILLON_TEST_FAULT", c.fault);
			if (c.piece != nullptr)
				set_env("QUILLON_TEST_SHORT_WRITE", c.piece);
			run = run_tool("motorswitch", {"on"}, tape_adapter, "", record);
			unset_env("QUILLON_TEST_SHORT_WRITE");
		}
		EXPECT_EQ(run.out, c.out);
		EXPECT_EQ(run.err, c.err);
		EXPECT_EQ(run.exit_status, c.exit_status);
		EXPECT_EQ(read_file(record, true), c.left);
	}
	remove_file(record);
}

#else

// Windows: a record that another program holds without sharing, a folder,
// a device that is full (Wine's view of /dev/full) and a named pipe with
// no server each fail the open; the null device takes the line.
TEST(Record, UnwritableRecordOnWindows)
{
	const std::string held = "held.calls";
	const std::string folder = "record-folder.calls";
	ASSERT_TRUE(write_file(held, ""));
	HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
				    FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(holder, INVALID_HANDLE_VALUE);
	CreateDirectoryA(folder.c_str(), nullptr);
	struct windows_case {
		std::string record;
		bool fails;
	};
	std::vector<windows_case> cases = {
		{held, true}, {folder, true}, {"\\\\.\\pipe\\no-such-quillon-pipe", true}, {"NUL", false}};
	if (GetFileAttributesA("Z:\\dev\\full") != INVALID_FILE_ATTRIBUTES)
		cases.push_back({"Z:\\dev\\full", true});
	for (const windows_case &c : cases) {
		SCOPED_TRACE(c.record);
		const tool_run run = run_tool("motorswitch", {"on"}, tape_adapter, "", c.record);
		if (!c.fails) {
			EXPECT_EQ(run.exit_status, 0) << run.err;
			continue;
		}
		const std::string complaint =
			"quillon: QUILLON_SIM_RECORD: cannot write '" + c.record + "': ";
		EXPECT_EQ(run.err.substr(0, complaint.size()), complaint);
		EXPECT_GT(run.err.size(), complaint.size() + 4) << "no reason given";
		EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
		EXPECT_NE(run.out.find("Driver error."), std::string::npos) << run.out;
		EXPECT_EQ(run.exit_status, -1);
	}
	CloseHandle(holder);
	remove_file(held);
	RemoveDirectoryA(folder.c_str());
}

#endif

} // namespace
