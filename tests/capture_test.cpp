// quillon-sim --capture and --replay end to end. The platform's libraries
// are stand-ins (tests/standins) that answer as a case asks and log each
// call they get. For each way the platform can answer, a bare run, a
// captured run and a replayed run of a tool print the same bytes and end
// with the same status, and so does a simulated run with the capture's
// setting line alone; the replay reaches no platform library. A script of
// several runs replays run by run, and a replay that goes another way
// fails with one line.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

struct platform_case {
	const char *what;
	const char *program;
	std::vector<std::string> args;
	const char *answers; // PLATFORM_STANDIN_ANSWERS
	const char *setting; // the capture's setting line
};

const platform_case platform_cases[] = {
	{"healthy", "motorswitch", {"on"}, "", "QUILLON_SIM=open=0,get_ver=1:1,motor_on=1:8,close=0"},
	{"open fails", "motorswitch", {"on"}, "open=-1", "QUILLON_SIM=open=-1"},
	{"version 2", "motorswitch", {"off"}, "get_ver=1:2", "QUILLON_SIM=open=0,get_ver=1:2,close=0"},
	{"no tape support",
	 "motorswitch",
	 {"on"},
	 "get_ver=1:-100",
	 "QUILLON_SIM=open=0,get_ver=1:-100,close=0"},
	{"not initialised",
	 "motorswitch",
	 {"on"},
	 "get_ver=1:-101",
	 "QUILLON_SIM=open=0,get_ver=1:-101,close=0"},
	{"tape not detected",
	 "motorswitch",
	 {"off"},
	 "get_ver=1:-102",
	 "QUILLON_SIM=open=0,get_ver=1:-102,close=0"},
	{"unknown status",
	 "motorswitch",
	 {"on"},
	 "motor_on=1:77",
	 "QUILLON_SIM=open=0,get_ver=1:1,motor_on=1:77,close=0"},
	{"not on play",
	 "motorswitch",
	 {"on"},
	 "motor_on=1:251",
	 "QUILLON_SIM=open=0,get_ver=1:1,motor_on=1:251,close=0"},
	{"disconnected",
	 "motorswitch",
	 {"off"},
	 "motor_off=1:254",
	 "QUILLON_SIM=open=0,get_ver=1:1,motor_off=1:254,close=0"},
	{"general error",
	 "motorswitch",
	 {"on"},
	 "motor_on=1:255",
	 "QUILLON_SIM=open=0,get_ver=1:1,motor_on=1:255,close=0"},
	{"result 0", "motorswitch", {"on"}, "get_ver=0:1", "QUILLON_SIM=open=0,get_ver=0:1,close=0"},
	{"status left unwritten",
	 "motorswitch",
	 {"on"},
	 "motor_on=1:none",
	 "QUILLON_SIM=open=0,get_ver=1:1,motor_on=1:none,close=0"},
	{"close fails",
	 "motorswitch",
	 {"off"},
	 "close=-3",
	 "QUILLON_SIM=open=0,get_ver=1:1,motor_off=1:9,close=-3"},
	{"bootloader", "vireoboot", {}, "", "QUILLON_VIREO_SIM=init=0,open=0,control=0,close=0,uninit=0"},
	{"init fails", "vireoboot", {}, "init=-1", "QUILLON_VIREO_SIM=init=-1"},
	{"open fails", "vireoboot", {}, "open=-2", "QUILLON_VIREO_SIM=init=0,open=-2"},
	{"request refused",
	 "vireoboot",
	 {},
	 "control=-7",
	 "QUILLON_VIREO_SIM=init=0,open=0,control=-7,close=0,uninit=0"},
};

struct run_result {
	int exit_status;
	std::string out;
	std::string err;
	std::string platform_calls; // the stand-ins' log
};

// A file name of this test's own.
std::string own_file(const std::string &suffix)
{
	return std::string("capture-") + testing::UnitTest::GetInstance()->current_test_info()->name() +
	       suffix;
}

std::string full_path(const std::string &name)
{
#ifdef _WIN32
	char full[MAX_PATH];
	DWORD n = GetFullPathNameA(name.c_str(), MAX_PATH, full, nullptr);
	return n > 0 && n < MAX_PATH ? std::string(full, n) : name;
#else
	char here[4096];
	if (name[0] == '/' || getcwd(here, sizeof here) == nullptr)
		return name;
	return std::string(here) + "/" + name;
#endif
}

// Where the programs and the runner are, laid out as installed, and the
// platform's libraries where the programs find them. Linux: the build
// tree's programs, the stand-ins first on the library path (ahead of the
// build tree's run path to the simulated libraries). Windows: a copy of
// bin\, capture\ and simulator\, with no DLL beside the programs, the
// stand-ins on PATH.
// Captures run on the platform's libraries, outside any run of the
// simulated adapters, where the runner refuses them.
class outside_simulated_run : public testing::Environment {
	void SetUp() override { mark_children_simulated(false); }
};
testing::Environment *const outside = testing::AddGlobalTestEnvironment(new outside_simulated_run);

class installed_tree {
      public:
	installed_tree()
	{
#ifdef _WIN32
		const std::string built =
			sibling_program("x").substr(0, sibling_program("x").find_last_of('\\'));
		root_ = full_path(own_file("-tree"));
		for (const char *folder : {"", "\\bin", "\\capture", "\\simulator"})
			CreateDirectoryA((root_ + folder).c_str(), nullptr);
		for (const char *program :
		     {"motorswitch.exe", "vireoboot.exe", "quillon-sim.exe", "print_args.exe"})
			copy(built + "\\" + program, root_ + "\\bin\\" + program);
		for (const char *folder : {"capture", "simulator"})
			for (const char *dll : {"quillon.dll", "quillon-vireo.dll"})
				copy(built + "\\..\\" + folder + "\\" + dll,
				     root_ + "\\" + folder + "\\" + dll);
		path_.reset(new scoped_env("PATH", built + "\\standins\\full;" + saved_path()));
#else
		const std::string built = sibling_program("");
		path_.reset(new scoped_env("LD_LIBRARY_PATH", built + "standins/full"));
		asan_.reset(new scoped_env("ASAN_OPTIONS", scoped_env::preload_allowed_sanitizer_options()));
#endif
	}

	std::string program(const std::string &name) const
	{
#ifdef _WIN32
		return root_ + "\\bin\\" + name + ".exe";
#else
		return sibling_program(name);
#endif
	}

      private:
#ifdef _WIN32
	static std::string saved_path()
	{
		const char *path = getenv("PATH");
		return path != nullptr ? path : "";
	}
	static void copy(const std::string &from, const std::string &to)
	{
		ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to;
	}
	std::string root_;
#endif
	std::unique_ptr<scoped_env> path_;
	std::unique_ptr<scoped_env> asan_;
};

run_result run(const std::string &program, const std::vector<std::string> &args)
{
	const std::string base = full_path(own_file(""));
	remove_file(base + ".log");
	scoped_env log("PLATFORM_STANDIN_LOG", base + ".log");
	run_result result;
	result.exit_status = run_child(program, args, base + ".out", base + ".err");
	result.out = read_file(base + ".out", false);
	result.err = read_file(base + ".err", false);
	result.platform_calls = read_file(base + ".log", true);
	for (const char *suffix : {".out", ".err", ".log"})
		remove_file(base + suffix);
	return result;
}

std::vector<std::string> with(std::vector<std::string> before, const std::string &program,
			      const std::vector<std::string> &args)
{
	before.push_back(program);
	before.insert(before.end(), args.begin(), args.end());
	return before;
}

// The line of the capture that holds the setting: "QUILLON_SIM=...".
std::string setting_line(const std::string &capture)
{
	for (const std::string &line : split_lines(capture)) {
		const size_t at = line.find(" setting: ");
		if (at != std::string::npos)
			return line.substr(at + 10, line.find_last_not_of('\r') - at - 9);
	}
	return "";
}

void expect_same(const run_result &expected, const run_result &actual, const char *how)
{
	SCOPED_TRACE(how);
	EXPECT_EQ(actual.exit_status, expected.exit_status);
	EXPECT_EQ(actual.out, expected.out);
	EXPECT_EQ(actual.err, expected.err);
}

// Returns true when text is one line, begins with head and ends with tail.
bool line_around(const std::string &text, const std::string &head, const std::string &tail)
{
	const std::string end = native_text(tail + "\n");
	return text.size() > head.size() + end.size() && text.compare(0, head.size(), head) == 0 &&
	       text.compare(text.size() - end.size(), end.size(), end) == 0 &&
	       text.find('\n') == text.size() - 1;
}

// The capture layer is preloaded into the programs, which a library
// preloaded into an emulator (qemu-user) would not reach: these tests need
// the programs run natively.
class Capture : public ::testing::Test {
      protected:
	void SetUp() override
	{
		if (programs_emulated())
			GTEST_SKIP() << "a library preloaded into the emulator would not reach the program";
	}
};

#ifndef _WIN32
// A program of the build tree, whose library path leads to the simulated
// libraries, captured where the platform's library is not installed:
// its first call is refused with one line, the program reports the
// failure as its own, and the capture holds nothing of the simulator.
TEST_F(Capture, BuildTreeProgramCapturesNoSimulator)
{
	mark_children_simulated(false);
	const scoped_env sanitizer("ASAN_OPTIONS", scoped_env::preload_allowed_sanitizer_options());
	const std::string capture = full_path(own_file(".capture"));
	const run_result r = run(sibling_program("quillon-sim"),
				 {"--capture", capture, sibling_program("motorswitch"), "on"});
	mark_children_simulated(true);
	EXPECT_EQ(r.exit_status, 255);
	EXPECT_TRUE(
		line_around(r.err,
			    "quillon: the platform's library is not installed: the program would load the "
			    "simulator's (",
			    "), which a capture does not capture"))
		<< r.err;
	EXPECT_NE(r.out.find("\nDriver error.\n"), std::string::npos) << r.out;
	EXPECT_EQ(read_file(capture, true).find(" call: "), std::string::npos);
	remove_file(capture);
}
#endif

TEST_F(Capture, EveryPlatformAnswerIsCapturedAndReplayedByteForByte)
{
	installed_tree tree;
	const std::string runner = tree.program("quillon-sim");
	const std::string capture = full_path(own_file(".capture"));
	for (const platform_case &c : platform_cases) {
		SCOPED_TRACE(std::string(c.program) + ": " + c.what);
		const std::string program = tree.program(c.program);
		scoped_env answers("PLATFORM_STANDIN_ANSWERS", c.answers);
		const run_result bare = run(program, c.args);
		ASSERT_NE(bare.platform_calls, "") << "the stand-in did not answer";

		const run_result captured = run(runner, with({"--capture", capture}, program, c.args));
		expect_same(bare, captured, "captured");
		EXPECT_EQ(captured.platform_calls, bare.platform_calls);

		const std::string written = read_file(capture, true);
		const std::string setting = setting_line(written);
		EXPECT_EQ(setting, c.setting) << written;
		const run_result replayed = run(runner, with({"--replay", capture}, program, c.args));
		expect_same(bare, replayed, "replayed");
		EXPECT_EQ(replayed.platform_calls, "") << "the replay reached the platform's library";

		const size_t equals = setting.find('=');
		scoped_env alone(setting.substr(0, equals), setting.substr(equals + 1));
		const run_result simulated = run(runner, with({}, program, c.args));
		expect_same(bare, simulated, setting.c_str());
		remove_file(capture);
	}
}

// A script of five runs with five different answers: the replay gives each
// run the answers of its own.
TEST_F(Capture, ScriptReplaysRunByRun)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const char *const runs[][3] = {
		// Runs of "motorswitch on" claimed after those of other commands.
		{"get_ver=1:2", "motorswitch", "on"},    {"control=-7", "vireoboot", ""},
		{"motor_on=1:251", "motorswitch", "on"}, {"", "motorswitch", "off"},
		{"get_ver=1:-100", "motorswitch", "on"},
	};
#ifdef _WIN32
	const std::string script = full_path(own_file(".bat"));
	std::string text = "@echo off\r\n";
	for (const auto &r : runs)
		text += std::string("set PLATFORM_STANDIN_ANSWERS=") + r[0] + "\r\n\"" + tree.program(r[1]) +
			"\" " + r[2] + "\r\necho status %errorlevel%\r\n";
	const char *system_root = getenv("SystemRoot");
	const std::string shell =
		std::string(system_root != nullptr ? system_root : "C:\\windows") + "\\system32\\cmd.exe";
	const std::vector<std::string> bare_command = {shell, "/d", "/c", script};
	const std::vector<std::string> command = {script};
#else
	const std::string script = full_path(own_file(".sh"));
	std::string text;
	for (const auto &r : runs)
		text += std::string("PLATFORM_STANDIN_ANSWERS='") + r[0] + "' '" + tree.program(r[1]) + "' " +
			r[2] + "\necho status $?\n";
	const std::vector<std::string> command = {"/bin/sh", script};
	const std::vector<std::string> &bare_command = command;
#endif
	ASSERT_TRUE(write_file(script, text));
	const std::vector<std::string> rest(command.begin() + 1, command.end());
	const run_result bare = run(bare_command[0], {bare_command.begin() + 1, bare_command.end()});
	const std::string runner = tree.program("quillon-sim");
	const run_result captured = run(runner, with({"--capture", capture}, command[0], rest));
	expect_same(bare, captured, "captured");
	const run_result replayed = run(runner, with({"--replay", capture}, command[0], rest));
	expect_same(bare, replayed, "replayed");
	EXPECT_EQ(replayed.platform_calls, "");
	for (const char *seen :
	     {"Wrong tape firmware version.", "Tape drive not on <PLAY>.", "status 0", "No tape support"})
		EXPECT_NE(bare.out.find(seen), std::string::npos) << seen << "\n" << bare.out;
	EXPECT_NE(bare.err.find("error entering bootloader mode"), std::string::npos) << bare.err;
	remove_file(script);
	remove_file(capture);
}

#ifndef _WIN32
// A program that a script starts with an environment of its own making
// (env -i; one without LD_PRELOAD; a Python child given env={}) is
// captured too, and the capture replays all of it.
TEST_F(Capture, ProgramsStartedWithoutTheEnvironmentAreCaptured)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const char *platform = getenv("LD_LIBRARY_PATH");
	ASSERT_NE(platform, nullptr);
	// (The stand-in's log named, so that it does not take the file where
	// the tests that run apart collect their cleared programs' calls.)
	const std::string script =
		"\"$0\" on; env -i LD_LIBRARY_PATH=\"$1\" PLATFORM_STANDIN_LOG=/dev/null \"$0\" off; "
		"env -u LD_PRELOAD \"$0\" on";
	const std::vector<std::string> command = {"/bin/sh", "-c", script, tree.program("motorswitch"),
						  platform};
	const std::string runner = tree.program("quillon-sim");
	const run_result captured =
		run(runner, with({"--capture", capture}, command[0], {command.begin() + 1, command.end()}));
	EXPECT_EQ(captured.exit_status, 0) << captured.err;
	const std::string text = read_file(capture, true);
	size_t runs = 0;
	for (const std::string &line : split_lines(text))
		runs += line.find(" run: motorswitch ") != std::string::npos ? 1 : 0;
	EXPECT_EQ(runs, 3U) << text;
	EXPECT_NE(text.find(" run: motorswitch off\n"), std::string::npos) << text;
	const run_result replayed =
		run(runner, with({"--replay", capture}, command[0], {command.begin() + 1, command.end()}));
	EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
	EXPECT_EQ(replayed.out, captured.out);
	EXPECT_EQ(replayed.platform_calls, "");
	remove_file(capture);
}

// A program that a script starts with the layer preloaded by its path (the
// runner preloads it by its name, from its folder first on the library
// path) keeps its environment as it is.
TEST_F(Capture, LayerPreloadedByItsPathIsLeftAlone)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string script = "layer=\"${LD_LIBRARY_PATH%%:*}/libquillon-sim-capture.so\"; "
				   "case \"$layer\" in *[\\ :]*) echo split; exit;; esac; "
				   "LD_PRELOAD=\"$layer\" /bin/sh -c 'printf \"%s\\n\" \"$LD_PRELOAD\"'; "
				   "printf '%s\\n' \"$layer\"";
	const run_result r =
		run(tree.program("quillon-sim"), {"--capture", capture, "/bin/sh", "-c", script});
	remove_file(capture);
	if (r.out == "split\n")
		GTEST_SKIP() << "the layer's path holds a blank or a colon, at which LD_PRELOAD is split";
	EXPECT_EQ(r.exit_status, 0) << r.err;
	const std::vector<std::string> lines = split_lines(r.out);
	ASSERT_EQ(lines.size(), 2U) << r.out;
	EXPECT_EQ(lines[0], lines[1]);
}

// A line of a capture of the quillon library's run id.
std::string capture_line(int id, const std::string &text)
{
	return "quillon " + std::to_string(id) + " " + text + "\n";
}

// Which runs of one command count as at the same time: those whose lines
// overlap, also through a third (2 with 3, 3 with 4), but not one that
// ended before the next began (1). Four runs of "motorswitch on" replayed
// one after another: where the runs of a group agree, each gets the
// answers; where one of them does not, each run of the group fails at that
// call; the run before them keeps its own.
TEST_F(Capture, RunsThatOverlapAreOneGroup)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const auto calls = [&](int id, const std::string &status) {
		return capture_line(id, "call: quill_driver_open_ex(&handle, NULL) = 0") +
		       capture_line(id, "call: quill_tap_get_ver(handle, &status) = 1, status 1") +
		       capture_line(id, "call: quill_tap_motor_on(handle, &status) = 1, status " + status) +
		       capture_line(id, "call: quill_driver_close(handle) = 0") +
		       capture_line(id, "setting: QUILLON_SIM=open=0");
	};
	const auto script = [&](const char *first, const char *second) {
		return "quillon-sim capture 2\ncommand: sh script\n" +
		       capture_line(1, "run: motorswitch on") + calls(1, first) +
		       capture_line(2, "run: motorswitch on") + capture_line(3, "run: motorswitch on") +
		       calls(2, second) + capture_line(4, "run: motorswitch on") + calls(3, "8") +
		       calls(4, "8");
	};
	struct group_case {
		const char *first;  // run 1's motor status
		const char *second; // run 2's
		size_t not_on_play; // runs that say so
		size_t told_apart;  // runs that fail as their group disagrees
	};
	const group_case cases[] = {{"251", "8", 1, 0}, {"8", "251", 0, 3}, {"8", "8", 0, 0}};
	const std::string tool = "'" + tree.program("motorswitch") + "' on;";
	std::string four_runs;
	for (int i = 0; i < 4; i++)
		four_runs += tool;
	for (const group_case &c : cases) {
		SCOPED_TRACE(std::string(c.first) + " " + c.second);
		ASSERT_TRUE(write_file(capture, script(c.first, c.second)));
		const run_result r =
			run(tree.program("quillon-sim"), {"--replay", capture, "/bin/sh", "-c", four_runs});
		const auto count = [](const std::string &text, const std::string &what) {
			size_t n = 0;
			for (size_t at = text.find(what); at != std::string::npos;
			     at = text.find(what, at + 1))
				n++;
			return n;
		};
		EXPECT_EQ(count(r.out, "Tape drive not on <PLAY>."), c.not_on_play) << r.out;
		EXPECT_EQ(count(r.err, "which of them this run is cannot be told"), c.told_apart) << r.err;
		EXPECT_EQ(count(r.err, "\n"), c.told_apart) << r.err;
	}
	remove_file(capture);
}

// Where runs of one command ran at the same time, which of them a replayed
// run is cannot be told until a call tells them apart: a group is every run
// joined to another by a line after the other began, also through a third
// or long after; where no run of the group holds the call, the line says
// what the first of them holds there. A line of a run that never began is
// passed over.
TEST_F(Capture, GroupOfRunsIsFoundWholeAndSaysWhatItHolds)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const auto run_of = [&](int id) { return capture_line(id, "run: motorswitch on"); };
	const auto open = [&](int id) {
		return capture_line(id, "call: quill_driver_open_ex(&handle, NULL) = 0");
	};
	const auto ver = [&](int id) {
		return capture_line(id, "call: quill_tap_get_ver(handle, &status) = 1, status 1");
	};
	const auto third = [&](int id, const std::string &call) {
		return capture_line(id, "call: " + call + "(handle, &status) = 1, status 8");
	};
	const auto setting = [&](int id) { return capture_line(id, "setting: QUILLON_SIM=open=0"); };
	const auto end = [&](int id) {
		return capture_line(id, "call: quill_driver_close(handle) = 0") + setting(id);
	};
	const std::string on = "quill_tap_motor_on";
	const std::string stray =
		capture_line(99, "call: quill_tap_motor_on(handle, &status) = 1, status 251");
	const std::string not_told =
		"': call 3, quill_tap_motor_on(handle, &status), was answered otherwise in runs "
		"of the command that ran at the same time: which of them this run is cannot be told";
	const std::string holds_two = "': the run holds 2 calls, and no call ";
	struct group_case {
		const char *what;
		std::string lines; // after the capture's first two
		int runs;          // of motorswitch on, one after another
		std::vector<std::string>
			err; // the end of each line of standard error, after the capture's path
	};
	const group_case cases[] = {
		{"through a third run",
		 run_of(10) + run_of(11) + open(10) + run_of(12) + open(11) + open(12) + ver(10) + ver(11) +
			 ver(12) + third(10, on) + third(11, on) +
			 capture_line(12, "call: quill_tap_motor_on(handle, &status) = 1, status 251") +
			 end(10) + end(11) + end(12),
		 3,
		 {not_told, not_told, not_told}},
		{"long after the second began",
		 run_of(10) + run_of(11) + open(11) + ver(11) + third(11, on) + end(11) + stray + open(10) +
			 ver(10) +
			 capture_line(10, "call: quill_tap_motor_on(handle, &status) = 1, status 251") +
			 end(10),
		 2,
		 {not_told, not_told}},
		{"another call, the first run's shown",
		 run_of(10) + run_of(11) + open(10) + open(11) + ver(10) + ver(11) + stray +
			 third(10, "quill_tap_motor_off") + third(11, "quill_tap_get_ver") + end(10) +
			 end(11),
		 2,
		 {"': call 3 there is quill_tap_motor_off(handle, &status), not quill_tap_motor_on(handle, "
		  "&status)",
		  "': call 3 there is quill_tap_motor_off(handle, &status), not quill_tap_motor_on(handle, "
		  "&status)"}},
		{"fewer calls, one run ended by its id beginning another command's",
		 run_of(10) + run_of(11) + open(10) + open(11) + ver(10) + ver(11) +
			 capture_line(10, "run: motorswitch off") + third(10, on) +
			 third(11, "quill_tap_motor_off") + end(11),
		 1,
		 {holds_two + "quill_tap_motor_on(handle, &status)"}},
		{"fewer calls, the runs ended by their settings",
		 run_of(10) + run_of(11) + open(10) + open(11) + ver(10) + ver(11) + setting(10) +
			 setting(11),
		 1,
		 {holds_two + "quill_tap_motor_on(handle, &status)",
		  holds_two + "quill_driver_close(handle)"}},
		// The first run goes another way at the third call: the other two
		// answer the close, which the first answered otherwise.
		{"a run left behind stays behind",
		 run_of(10) + run_of(11) + run_of(12) + open(10) + open(11) + open(12) + ver(10) + ver(11) +
			 ver(12) + third(10, "quill_tap_motor_off") + third(11, on) + third(12, on) +
			 capture_line(10, "call: quill_driver_close(handle) = 1") + end(11) + end(12),
		 2,
		 {}},
		{"fewer calls, the capture ending in the middle of the runs",
		 run_of(10) + run_of(11) + open(10) + open(11) + ver(10) + ver(11),
		 1,
		 {holds_two + "quill_tap_motor_on(handle, &status)",
		  holds_two + "quill_driver_close(handle)"}},
	};
	std::string script;
	for (const group_case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(write_file(capture, "quillon-sim capture 2\ncommand: sh script\n" + c.lines));
		std::string runs;
		for (int i = 0; i < c.runs; i++)
			runs += "'" + tree.program("motorswitch") + "' on;";
		const run_result r =
			run(tree.program("quillon-sim"), {"--replay", capture, "/bin/sh", "-c", runs});
		const std::vector<std::string> err = split_lines(r.err);
		ASSERT_EQ(err.size(), c.err.size()) << r.err;
		for (size_t i = 0; i < err.size(); i++)
			EXPECT_TRUE(line_around(err[i] + "\n",
						"quillon: replay of run " +
							std::to_string(c.runs == 1 ? 1 : i + 1) +
							" of 'motorswitch on' in '",
						c.err[i]))
				<< r.err;
	}
	remove_file(capture);
}

// A script that starts its runs in the background, each command answered
// otherwise by the platform: every replay gives every run its own answers,
// whichever order the runs come in.
TEST_F(Capture, ScriptOfRunsAtTheSameTimeReplaysEveryTime)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string base = full_path(own_file(""));
	const char *const runs[][3] = {
		{"motor_on=1:251", "motorswitch", "on"}, {"get_ver=1:2", "motorswitch", "off"},
		{"control=-7", "vireoboot", ""},         {"motor_on=1:251", "motorswitch", "on"},
		{"get_ver=1:2", "motorswitch", "off"},   {"control=-7", "vireoboot", ""},
	};
	std::string text;
	std::string outputs;
	int n = 0;
	for (const auto &r : runs) {
		const std::string out = "'" + base + "." + std::to_string(++n) + ".run'";
		text += std::string("(PLATFORM_STANDIN_ANSWERS='") + r[0] + "' '" + tree.program(r[1]) +
			"' " + r[2] + "; echo status $?) >" + out + " 2>&1 &\n";
		outputs += " " + out;
	}
	text += "wait\ncat" + outputs + "\nrm -f" + outputs + "\n";
	const std::string script = base + ".sh";
	ASSERT_TRUE(write_file(script, text));
	const run_result bare = run("/bin/sh", {script});
	for (const char *seen :
	     {"Tape drive not on <PLAY>.", "Wrong tape firmware version.", "error entering bootloader mode"})
		EXPECT_NE(bare.out.find(seen), std::string::npos) << seen << "\n" << bare.out;
	const std::string runner = tree.program("quillon-sim");
	expect_same(bare, run(runner, {"--capture", capture, "/bin/sh", script}), "captured");
	for (int i = 0; i < 3; i++) {
		const run_result replayed = run(runner, {"--replay", capture, "/bin/sh", script});
		expect_same(bare, replayed, "replayed");
		EXPECT_EQ(replayed.platform_calls, "");
	}
	remove_file(script);
	remove_file(capture);
}
#endif

// A capture of any size replays, read as the calls come: thousands of runs
// of a loop, and the run replayed after more than a MiB of them.
TEST_F(Capture, LongCaptureReplays)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const auto tape_run = [](int id, int status, bool ended) {
		const std::string run = "quillon " + std::to_string(id) + " ";
		return run + "run: motorswitch on\n" + run +
		       "call: quill_driver_open_ex(&handle, NULL) = 0\n" + run +
		       "call: quill_tap_get_ver(handle, &status) = 1, status 1\n" + run +
		       "call: quill_tap_motor_on(handle, &status) = 1, status " + std::to_string(status) +
		       "\n" + run + "call: quill_driver_close(handle) = 0\n" +
		       (ended ? run + "setting: QUILLON_SIM=open=0\n" : "");
	};
	// The first run was killed before its setting, and stays open to the
	// end; thousands of runs of the same command come after it.
	std::string text = "quillon-sim capture 2\ncommand: sh loop\n" + tape_run(1, 251, false);
	for (int id = 2; id <= 6000; id++) {
		const std::string run = "quillon-vireo " + std::to_string(id) + " ";
		for (const char *line : {"run: vireoboot\n", "call: quillon_plugin_init() = 0\n",
					 "call: quillon_plugin_driver_open(&handle, NULL) = -2\n",
					 "setting: QUILLON_VIREO_SIM=init=0,open=-2\n"}) {
			text += run;
			text += line;
		}
		text += tape_run(id + 10000, 8, true);
	}
	ASSERT_GT(text.size(), 1U << 20);
	text += tape_run(7000, 252, false);
	ASSERT_TRUE(write_file(capture, text));
	const run_result r =
		run(tree.program("quillon-sim"), {"--replay", capture, tree.program("motorswitch"), "on"});
	EXPECT_EQ(r.err, "");
	EXPECT_NE(r.out.find("Tape drive not on <PLAY>."), std::string::npos) << r.out;
	remove_file(capture);
}

// A replay that goes another way than the capture: a call of another kind,
// a command the capture does not hold, and a run more than it holds. Each
// fails that call with one line naming what the capture holds.
TEST_F(Capture, ReplayThatGoesAnotherWayFailsTheCall)
{
	installed_tree tree;
	const std::string runner = tree.program("quillon-sim");
	const std::string capture = full_path(own_file(".capture"));
	ASSERT_EQ(run(runner, {"--capture", capture, tree.program("motorswitch"), "on"}).exit_status, 0);
	std::string text = read_file(capture, true);
	const size_t at = text.find("quill_tap_motor_on");
	ASSERT_NE(at, std::string::npos) << text;
	ASSERT_TRUE(write_file(capture, text.replace(at, 18, "quill_tap_motor_of")));

	const run_result other = run(runner, {"--replay", capture, tree.program("motorswitch"), "on"});
	EXPECT_EQ(other.exit_status, failed_exit_status());
	// The capture's path stands between, shortened where it is long.
	EXPECT_TRUE(line_around(other.err, "quillon: replay of run 1 of 'motorswitch on' in '",
				"': call 3 there is quill_tap_motor_of(handle, &status), not "
				"quill_tap_motor_on(handle, &status)"))
		<< other.err;
	EXPECT_NE(other.out.find("Returned error [motor_on]: -1"), std::string::npos) << other.out;

	// The calls after it are looked for at their places: a run cut short
	// after its third call holds no close.
	const size_t close_at = text.find("quillon ", text.find("quill_tap_motor_of"));
	ASSERT_NE(close_at, std::string::npos) << text;
	ASSERT_TRUE(write_file(capture, text.substr(0, close_at)));
	const run_result cut = run(runner, {"--replay", capture, tree.program("motorswitch"), "on"});
	const std::string second = cut.err.substr(cut.err.find('\n') + 1);
	EXPECT_TRUE(line_around(second, "quillon: replay of run 1 of 'motorswitch on' in '",
				"': the run holds 3 calls, and no call quill_driver_close(handle)"))
		<< cut.err;

	const run_result off = run(runner, {"--replay", capture, tree.program("motorswitch"), "off"});
	EXPECT_EQ(off.exit_status, failed_exit_status());
	// One line: the program stops at the open that failed.
	const std::string &off_first = off.err;
	EXPECT_TRUE(line_around(off_first, "quillon: the capture '",
				"' holds 0 runs of 'motorswitch off' on quillon, and this is run 1"))
		<< off.err;

	const run_result vireo = run(runner, {"--replay", capture, tree.program("vireoboot")});
	EXPECT_EQ(vireo.exit_status, 1);
	// The tool's own line follows.
	const std::string first = vireo.err.substr(0, vireo.err.find('\n') + 1);
	EXPECT_EQ(vireo.err.substr(first.size()), native_text("initialization error, aborting\n"))
		<< vireo.err;
	EXPECT_TRUE(line_around(first, "quillon-vireo: the capture '",
				"' holds 0 runs of 'vireoboot' on quillon-vireo, and this is run 1"))
		<< vireo.err;
	EXPECT_EQ(other.platform_calls + off.platform_calls + vireo.platform_calls, "");
	remove_file(capture);
}

// What the replay reader refuses, each with one line at the call it
// cannot answer, the rest of the run going on: a run that holds fewer
// calls than the program makes, an outcome it cannot read, and a state
// file it cannot claim a run from (Linux: no locks, a full volume).
TEST_F(Capture, ReplayReaderRefusals)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string run_head =
		"quillon-sim capture 2\ncommand: motorswitch on\nquillon 5 run: motorswitch on\n"
		"quillon 5 call: quill_driver_open_ex(&handle, NULL) = 0\n";
	struct refusal {
		const char *what;
		std::string capture;
		const char *fault; // QUILLON_TEST_FAULT or QUILLON_TEST_FAIL_WRITE (Linux)
		const char *fault_value;
		const char *line; // the end of the first line of standard error
		size_t lines;     // of standard error: the close fails too where the run holds none
		const char *out;  // what the program says of the call that failed
	};
	const refusal refusals[] = {
		{"fewer calls",
		 run_head + "quillon 5 call: quill_tap_get_ver(handle, &status) = 1, status 1\n", nullptr,
		 nullptr, "': the run holds 2 calls, and no call quill_tap_motor_on(handle, &status)", 2,
		 "Returned error [motor_on]: -1"},
		{"an outcome it cannot read",
		 run_head + "quillon 5 call: quill_tap_get_ver(handle, &status) = 1, status one\n", nullptr,
		 nullptr, "': call 2 there has an outcome it cannot read: 1, status one", 2,
		 "Returned error [get_ver]: -1"},
#ifndef _WIN32
		// CLAIMS: the run's claims, in its tree or, where the run is made
		// without namespaces (an emulator, Valgrind), named by the
		// environment.
		{"no locks", run_head, "QUILLON_TEST_FAULT", "lock",
		 "quillon: CLAIMS: cannot claim a run: No locks available", 1, "Driver error."},
		{"a full volume", run_head, "QUILLON_TEST_FAIL_WRITE", "1: (deleted)",
		 "quillon: CLAIMS: cannot claim a run: No space left on device", 1, "Driver error."},
#endif
	};
	for (const refusal &r : refusals) {
		SCOPED_TRACE(r.what);
		ASSERT_TRUE(write_file(capture, r.capture));
		std::unique_ptr<scoped_env> fault;
		std::unique_ptr<scoped_env> preload;
		std::unique_ptr<scoped_env> path;
#ifndef _WIN32
		if (r.fault != nullptr) {
			const char *const before = getenv("LD_LIBRARY_PATH");
			path.reset(
				new scoped_env("LD_LIBRARY_PATH",
					       std::string(FILE_FAULTS_FOLDER) +
						       (before != nullptr ? std::string(":") + before : "")));
			preload.reset(new scoped_env("LD_PRELOAD", FILE_FAULTS_LIBRARY));
			fault.reset(new scoped_env(r.fault, r.fault_value));
		}
#endif
		const run_result replayed = run(tree.program("quillon-sim"),
						{"--replay", capture, tree.program("motorswitch"), "on"});
		EXPECT_EQ(replayed.exit_status, failed_exit_status());
		const std::string first = replayed.err.substr(0, replayed.err.find('\n') + 1);
		bool said = false;
		for (const char *claims : {"/dev/quillon-sim/claims", "QUILLON_SIM_REPLAY_STATE"}) {
			std::string line = r.line;
			const size_t at = line.find("CLAIMS");
			if (at != std::string::npos)
				line.replace(at, 6, claims);
			said = said ||
			       line_around(first,
					   r.fault != nullptr
						   ? line
						   : "quillon: replay of run 1 of 'motorswitch on' in '",
					   r.fault != nullptr ? "" : line) ||
			       (r.fault != nullptr && first == native_text(line + "\n"));
		}
		EXPECT_TRUE(said) << replayed.err;
		EXPECT_EQ(split_lines(replayed.err).size(), r.lines) << replayed.err;
		EXPECT_NE(replayed.out.find(r.out), std::string::npos) << replayed.out;
	}
	remove_file(capture);
}

#ifndef _WIN32
// A replay that cannot begin in a program of the command, whose
// environment or capture was changed under it: one line that says why,
// and the call fails.
TEST_F(Capture, ReplayThatCannotBeginSaysWhy)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string tool = "'" + tree.program("motorswitch") + "' on";
	struct start_case {
		std::string script; // run by sh under the replay
		std::string head;   // of the one line of standard error
		std::string tail;
		std::string capture = "";    // after its first lines
		bool by_environment = false; // run with --no-namespace, which names the replay there
	};
	// A capture longer than the reader's first piece, whose second piece
	// the disk fails to give.
	const std::string faults = "LD_LIBRARY_PATH='" + std::string(FILE_FAULTS_FOLDER) +
				   "':\"$LD_LIBRARY_PATH\" LD_PRELOAD=" FILE_FAULTS_LIBRARY " ";
	const std::string long_line = "quillon 4 call: " + std::string(5000, 'x') + "\n";
	const std::string open_twice = "OPEN_ADAPTER_TRIES=2 '" + tree.program("open_adapter") + "' A1";
	const std::string not_begun =
		"quillon: replay: quill_driver_open_ex(&handle, \"A1\") fails, as the replay could not begin";
	const std::string crowded = full_path(own_file("-crowded.capture"));
	std::string runs = "quillon-sim capture 2\ncommand: sh script\n";
	for (int i = 1; i <= 4097; i++)
		runs += "quillon " + std::to_string(i) + " run: motorswitch on\n";
	ASSERT_TRUE(write_file(crowded, runs));
	const start_case cases[] = {
		// Without namespaces the environment names the replay, and a
		// program can lose it.
		{"unset QUILLON_SIM_REPLAY_STATE; " + tool,
		 "quillon: QUILLON_SIM_REPLAY_STATE: not set: a replay runs only under quillon-sim --replay",
		 "", "", true},
		// The capture's path stands between, shortened where it is long.
		{"rm \"$QUILLON_SIM_REPLAY\"; " + tool, "quillon: cannot read the capture '",
		 "': No such file or directory", "", true},
		// A program that tries again is told so at each of its calls.
		{"QUILLON_SIM_REPLAY=" + std::string(33000, 'x') + " " + open_twice,
		 "quillon: QUILLON_SIM_REPLAY: cannot be read whole\n" + not_begun, "", "", true},
		{open_twice + " " + std::string(5000, 'x'),
		 "quillon: the program's name and arguments are longer than 4096 bytes\n" + not_begun, ""},
		// A capture changed after the runner read it: the replay keeps
		// to the runner's limit.
		{"cp '" + crowded + "' \"$0\"; " + tool,
		 "quillon: the capture has more than 4096 runs open at once", ""},
		{"printf 'not a capture\\n' >\"$0\"; " + tool, "quillon: '",
		 "' is not a capture (its first line is not 'quillon-sim capture 2')"},
		// A run whose id is too long for a process's is no run.
		{tool, "quillon: the capture '",
		 "' holds 0 runs of 'motorswitch on' on quillon, and this is run 1",
		 "quillon 1234567890123456789012345 run: motorswitch on\n"},
		// Its third read: after the capture's first and the state file's.
		{faults + "QUILLON_TEST_FAIL_READ=3 " + tool, "quillon: cannot read the capture '",
		 "': Input/output error", long_line + "quillon 5 run: motorswitch on\n"},
	};
	// The folder of the fault library, which a script names inside the
	// run, named to the runner too, which shares it where the build lies
	// in a folder the run has of its own (/tmp).
	const scoped_env libraries("LD_LIBRARY_PATH", FILE_FAULTS_FOLDER);
	for (const start_case &c : cases) {
		SCOPED_TRACE(c.head);
		ASSERT_TRUE(
			write_file(capture, "quillon-sim capture 2\ncommand: motorswitch on\n" + c.capture));
		std::vector<std::string> args = {"--replay", capture, "/bin/sh", "-c", c.script, capture};
		if (c.by_environment)
			args.insert(args.begin(), "--no-namespace");
		const run_result r = run(tree.program("quillon-sim"), args);
		EXPECT_NE(r.exit_status, 0);
		EXPECT_TRUE(c.tail.empty() ? r.err == c.head + "\n" : line_around(r.err, c.head, c.tail))
			<< r.err;
	}
	remove_file(crowded);
	remove_file(capture);
}
#endif

// Runs of a command are matched by the program and its arguments, then in
// order; where runs of one command ran at the same time in the capture,
// either may come first in the replay. A capture made by hand, two runs of
// "motorswitch on" at once and a run of "motorswitch off" between them:
// where the two answered alike the replay answers, where they did not it
// says so at the first call that tells them apart, and a run of another
// command is not disturbed by them.
TEST_F(Capture, RunsAtTheSameTimeAreToldApartOrSaidToBeNot)
{
	installed_tree tree;
	const std::string runner = tree.program("quillon-sim");
	const std::string capture = full_path(own_file(".capture"));
	const std::string head = "quillon-sim capture 2\ncommand: sh script\n";
	const std::string a = "quillon 10 ";
	const std::string b = "quillon 11 ";
	const std::string c = "quillon 12 ";
	const std::string open = "call: quill_driver_open_ex(&handle, NULL) = 0\n";
	const std::string ver = "call: quill_tap_get_ver(handle, &status) = 1, status 1\n";
	const std::string close = "call: quill_driver_close(handle) = 0\n";
	const std::string setting = "setting: QUILLON_SIM=open=0\n";
	const auto script = [&](const std::string &b_status, const std::string &b_call) {
		return head + a + "run: motorswitch on\n" + b + "run: motorswitch on\n" + c +
		       "run: motorswitch off\n" + a + open + b + open + c + open + a + ver + b + ver + c +
		       "call: quill_tap_get_ver(handle, &status) = 1, status 2\n" + c + close + c + setting +
		       a + "call: quill_tap_motor_on(handle, &status) = 1, status 8\n" + b +
		       "call: " + b_call + "(handle, &status) = 1, status " + b_status + "\n" + a + close +
		       b + close + a + setting + b + setting;
	};
	struct same_time_case {
		const char *b_status;
		const char *b_call;
		const char *command;
		int runs;
		int exit_status; // of the last run
		const char *out; // in what the runs print
		const char *err; // the start of the last run's first line, "" for none
	};
	const same_time_case cases[] = {
		{"8", "quill_tap_motor_on", "on", 2, 0, "* Turning tape motor on.\n", ""},
		{"8", "quill_tap_motor_on", "off", 1, failed_exit_status(),
		 "Error [get_ver]: Wrong tape firmware version.", ""},
		{"251", "quill_tap_motor_on", "on", 1, failed_exit_status(), "",
		 "quillon: replay of run 1 of 'motorswitch on' in '"},
		{"251", "quill_tap_motor_on", "off", 1, failed_exit_status(),
		 "Error [get_ver]: Wrong tape firmware version.", ""},
		// The call itself tells the two apart: the run that made it answers.
		{"251", "quill_tap_motor_off", "on", 2, 0, "* Turning tape motor on.\n", ""},
	};
	for (const same_time_case &t : cases) {
		SCOPED_TRACE(std::string(t.b_status) + " " + t.b_call + " " + t.command);
		ASSERT_TRUE(write_file(capture, script(t.b_status, t.b_call)));
		std::string line;
		for (int i = 0; i < t.runs; i++)
			line += std::string(i > 0 ? " && " : "") + "\"" + tree.program("motorswitch") +
				"\" " + t.command;
#ifdef _WIN32
		const std::string script = full_path(own_file(".bat"));
		ASSERT_TRUE(write_file(script, "@echo off\r\n" + line + "\r\n"));
		const run_result r = run(runner, {"--replay", capture, script});
		remove_file(script);
#else
		const run_result r = run(runner, {"--replay", capture, "/bin/sh", "-c", line});
#endif
		EXPECT_EQ(r.exit_status, t.exit_status);
		// Each run printed what it prints outside quillon-sim.
		size_t printed = 0;
		for (size_t at = r.out.find("motorswitch v"); at != std::string::npos;
		     at = r.out.find("motorswitch v", at + 1))
			printed++;
		EXPECT_EQ(printed, static_cast<size_t>(t.runs)) << r.out;
		EXPECT_NE(r.out.find(native_text(t.out)), std::string::npos) << r.out;
		if (*t.err == '\0')
			EXPECT_EQ(r.err, "");
		else
			// One line: the runs agree again on the close that follows.
			EXPECT_TRUE(
				line_around(r.err, t.err,
					    "': call 3, quill_tap_motor_on(handle, &status), was answered "
					    "otherwise in runs of the command that ran at the same time: "
					    "which of them this run is cannot be told"))
				<< r.err;
	}
	remove_file(capture);
}

#ifndef _WIN32
// A program's name is outside text too: one with a line end and control
// characters writes no line of the capture's own.
TEST_F(Capture, ProgramNameStaysOnItsLine)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string name = full_path(own_file("-motor\nquillon 1 run: forged\x1b[2K"));
	remove_file(name);
	ASSERT_EQ(symlink(tree.program("motorswitch").c_str(), name.c_str()), 0);
	EXPECT_EQ(run(tree.program("quillon-sim"), {"--capture", capture, name, "on"}).exit_status, 0);
	const std::vector<std::string> lines = split_lines(read_file(capture, true));
	ASSERT_GE(lines.size(), 3U);
	for (size_t i = 2; i < lines.size(); i++) {
		const std::string &line = lines[i];
		EXPECT_EQ(line.find_first_of("\x1b\r"), std::string::npos) << line;
		EXPECT_EQ(line.rfind("quillon ", 0), 0U) << line;
		EXPECT_NE(line.find(": "), std::string::npos) << line;
	}
	EXPECT_NE(lines[2].find(" run: $'"), std::string::npos) << lines[2];
	EXPECT_NE(lines[2].find("\\x0aquillon 1 run: forged\\x1b[2K' on"), std::string::npos) << lines[2];
	remove_file(name);
	remove_file(capture);
}

// The arguments of a program and the serial number it opens are outside
// text too: with line ends and control characters in them, each stays on
// its line, and the replay of the same command gets the same run.
TEST_F(Capture, ArgumentsAndSerialNumberStayOnTheirLines)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string runner = tree.program("quillon-sim");
	const std::vector<std::string> command = {tree.program("open_adapter"),
						  "A1\nquillon 1 call: forged\x1b[2K",
						  "x\r\nquillon 1 setting: QUILLON_SIM=", "it's \x7f"};
	std::vector<std::string> captured_args = {"--capture", capture};
	captured_args.insert(captured_args.end(), command.begin(), command.end());
	ASSERT_EQ(run(runner, captured_args).exit_status, 0);
	const std::vector<std::string> lines = split_lines(read_file(capture, true));
	ASSERT_EQ(lines.size(), 6U);
	for (size_t i = 2; i < lines.size(); i++) {
		EXPECT_EQ(lines[i].find_first_of("\x1b\r\x7f"), std::string::npos) << lines[i];
		EXPECT_EQ(lines[i].rfind("quillon ", 0), 0U) << lines[i];
	}
	EXPECT_NE(lines[2].find(" run: open_adapter $'A1\\x0aquillon 1 call: forged\\x1b[2K' "
				"$'x\\x0d\\x0aquillon 1 setting: QUILLON_SIM=' $'it\\'s \\x7f'"),
		  std::string::npos)
		<< lines[2];
	EXPECT_NE(
		lines[3].find(
			" call: quill_driver_open_ex(&handle, \"A1\\nquillon 1 call: forged\\x1b[2K\") = 0"),
		std::string::npos)
		<< lines[3];
	std::vector<std::string> replayed_args = {"--replay", capture};
	replayed_args.insert(replayed_args.end(), command.begin(), command.end());
	const run_result replayed = run(runner, replayed_args);
	EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
	EXPECT_EQ(replayed.platform_calls, "");
	remove_file(capture);
}

// A program of a user's own that calls both libraries claims a run of
// each: its replay answers both.
TEST_F(Capture, RunOfBothLibrariesReplays)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string runner = tree.program("quillon-sim");
	ASSERT_EQ(run(runner, {"--capture", capture, tree.program("both_adapters")}).exit_status, 0);
	const std::string text = read_file(capture, true);
	EXPECT_NE(text.find(" run: both_adapters\nquillon "), std::string::npos) << text;
	// The run's claims (in its tree, or where the run is made without
	// namespaces, the runner's state file) hold a line for each command
	// claimed: each library's, with the command after the line's numbers.
	const std::string script = "\"$0\" && { cat /dev/quillon-sim/claims 2>/dev/null || "
				   "cat \"$QUILLON_SIM_REPLAY_STATE\"; } | cut -c127-";
	const run_result replayed =
		run(runner, {"--replay", capture, "/bin/sh", "-c", script, tree.program("both_adapters")});
	EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
	EXPECT_EQ(replayed.err, "");
	EXPECT_EQ(replayed.out, "open 0\nquillon-vireo both_adapters\nquillon both_adapters\n");
	remove_file(capture);
}

// The capture's second line shows the command as a shell reads it back,
// also where a word holds a line end, which would otherwise start a line
// of the capture's own.
TEST_F(Capture, CommandLineStaysOnItsLine)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string print_args = tree.program("print_args");
	ASSERT_EQ(run(tree.program("quillon-sim"),
		      {"--capture", capture, print_args, "on", "a b", "it's", "x\nquillon 1 run: forged"})
			  .exit_status,
		  0);
	// The program's path is quoted too where it holds more than letters,
	// digits and -_./=:,+@% (a Debian build folder's ~, say).
	const bool plain = print_args.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
							"0123456789-_./=:,+@%") == std::string::npos;
	const std::string program = plain ? print_args : "'" + print_args + "'";
	EXPECT_EQ(read_file(capture, true), "quillon-sim capture 2\ncommand: " + program +
						    " on 'a b' 'it'\\''s' $'x\\x0aquillon 1 run: forged'\n");
	remove_file(capture);
}

// Each layer tells the program what its calls did and keeps the handle's
// state as the program sees it:
//  - a line of the capture that cannot be written after the platform's
//    call fails the call, and a call that succeeded is undone first (an
//    adapter the program is told did not open is closed, an init it is
//    told failed is undone);
//  - a handle used after its close, or one the library never gave out
//    (left over from a failed open), shows in the capture as the
//    simulators show it in their record.
TEST_F(Capture, CallsAreCapturedAsTheProgramSawThem)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string folder = FILE_FAULTS_FOLDER;
	const char *const before = getenv("LD_LIBRARY_PATH");
	scoped_env path("LD_LIBRARY_PATH", folder + (before != nullptr ? std::string(":") + before : ""));
	scoped_env preload("LD_PRELOAD", FILE_FAULTS_LIBRARY);
	struct layer_case {
		std::vector<std::string> command;
		std::string write;   // the program's write to the capture that fails (its run's line is 1)
		std::string answers; // PLATFORM_STANDIN_ANSWERS
		std::string closes;  // OPEN_ADAPTER_CLOSES
		const char *out;     // what the program prints, where it says
		std::string platform_calls;        // empty: not looked at
		std::vector<std::string> captured; // lines the capture holds, in order
		std::string unsets = {};           // OPEN_ADAPTER_UNSETS
	};
	const std::string init = "platform quillon_plugin_init\n",
			  open = "platform quillon_plugin_driver_open\n",
			  control = "platform vireo_plugin_control_msg\n",
			  close = "platform quillon_plugin_driver_close\n",
			  uninit = "platform quillon_plugin_uninit\n";
	const std::string tape = "platform quill_driver_open_ex\nplatform quill_driver_close\n";
	const std::vector<std::string> each = {"vireo_calls", "init", "open", "control", "close", "uninit"};
	const layer_case cases[] = {
		{{"motorswitch", "on"}, "2", "", "1", nullptr, tape, {}},
		{{"open_adapter", "A1"}, "2", "", "1", nullptr, tape, {}},
		{{"open_adapter", "A1"},
		 "",
		 "",
		 "2",
		 nullptr,
		 "",
		 {"call: quill_driver_close(handle) = 0", "call: quill_driver_close(<closed handle>) = "}},
		// A close in an exit handler that the program put in place before
		// its first call comes before the run's end, which counts it.
		{{"open_adapter", "A1"},
		 "",
		 "",
		 "exit",
		 nullptr,
		 tape,
		 {"call: quill_driver_close(handle) = 0", "setting: QUILLON_SIM=open=0,close=0"}},
		// A program that removes the capture's variable from its
		// environment before its first call is captured all the same.
		{{"open_adapter", "A1"},
		 "",
		 "",
		 "1",
		 "",
		 tape,
		 {"run: open_adapter A1", "call: quill_driver_open_ex(&handle, \"A1\") = 0",
		  "call: quill_driver_close(handle) = 0", "setting: QUILLON_SIM=open=0,close=0"},
		 "QUILLON_SIM_CAPTURE"},
		{{"vireoboot"}, "2", "", "1", nullptr, init + uninit, {}},
		{{"vireoboot"}, "3", "", "1", nullptr, init + open + close, {}},
		{each,
		 "3",
		 "",
		 "1",
		 "init 0\nopen -1\ncontrol 0\nclose 0\nuninit 0\n",
		 init + open + close + control + close + uninit,
		 {"call: vireo_plugin_control_msg(NULL, "}},
		{each,
		 "4",
		 "",
		 "1",
		 "init 0\nopen 0\ncontrol -1\nclose 0\nuninit 0\n",
		 init + open + control + close + uninit,
		 {}},
		{each,
		 "5",
		 "",
		 "1",
		 "init 0\nopen 0\ncontrol 0\nclose -1\nuninit 0\n",
		 init + open + control + close + uninit,
		 {}},
		{each,
		 "6",
		 "",
		 "1",
		 "init 0\nopen 0\ncontrol 0\nclose 0\nuninit -1\n",
		 init + open + control + close + uninit,
		 {}},
		{{"vireo_calls", "init", "open", "close", "control", "close", "uninit"},
		 "",
		 "",
		 "1",
		 nullptr,
		 init + open + close + control + close + uninit,
		 {"call: quillon_plugin_driver_close(handle) = 0",
		  "call: vireo_plugin_control_msg(<closed handle>, ",
		  "call: quillon_plugin_driver_close(<closed handle>) = 0"}},
		{{"vireo_calls", "init", "stale", "open", "control", "uninit"},
		 "",
		 "open=-2",
		 "1",
		 "init 0\nopen -2\ncontrol 0\nuninit 0\n",
		 init + open + control + uninit,
		 {"call: quillon_plugin_driver_open(&handle, NULL) = -2",
		  "call: vireo_plugin_control_msg(<unknown handle>, "}},
		{{"vireo_calls", "init", "stale", "open", "control", "uninit"},
		 "3",
		 "open=-2",
		 "1",
		 "init 0\nopen -1\ncontrol 0\nuninit 0\n",
		 init + open + control + uninit,
		 {}},
	};
	for (const layer_case &c : cases) {
		std::string shown;
		for (const std::string &word : c.command)
			shown += word + " ";
		SCOPED_TRACE(shown + "write " + c.write + " answers " + c.answers);
		scoped_env fault("QUILLON_TEST_FAIL_WRITE", c.write);
		scoped_env answers("PLATFORM_STANDIN_ANSWERS", c.answers);
		scoped_env closes("OPEN_ADAPTER_CLOSES", c.closes);
		scoped_env unsets("OPEN_ADAPTER_UNSETS", c.unsets);
		std::vector<std::string> args = {"--capture", capture, tree.program(c.command[0])};
		args.insert(args.end(), c.command.begin() + 1, c.command.end());
		const run_result r = run(tree.program("quillon-sim"), args);
		if (!c.write.empty()) {
			EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
			if (c.out == nullptr) {
				EXPECT_NE(r.exit_status, 0);
			}
		}
		if (c.out != nullptr) {
			EXPECT_EQ(r.out, c.out);
		} else {
			// Nor is the program left a handle that is closed.
			EXPECT_EQ(r.out.find("left a handle"), std::string::npos) << r.out;
		}
		if (!c.platform_calls.empty()) {
			EXPECT_EQ(r.platform_calls, c.platform_calls);
		}
		const std::string text = read_file(capture, true);
		size_t at = 0;
		for (const std::string &line : c.captured) {
			at = text.find(" " + line, at);
			EXPECT_NE(at, std::string::npos) << line << " not in:\n" << text;
		}
		remove_file(capture);
	}
}

// A replay killed outright (SIGKILL, which no program can answer) leaves
// no state behind in TMPDIR that a run could go on claiming from.
TEST(CaptureAnywhere, KilledReplayLeavesNothing)
{
	if (under_valgrind())
		GTEST_SKIP() << "Valgrind keeps its own files in TMPDIR";
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string temp = full_path(own_file("-tmp"));
	ASSERT_TRUE(write_file(capture, "quillon-sim capture 2\ncommand: sleep 1\n"));
	ASSERT_EQ(system(("rm -rf '" + temp + "' && mkdir '" + temp + "'").c_str()), 0);
	scoped_env tmpdir("TMPDIR", temp);
	mark_children_simulated(true);
	// An emulator runs more than one thread, where the runner's
	// namespaces cannot be had.
	std::vector<std::string> args = {"--replay", capture, "/bin/sh", "-c", "echo started; sleep 1"};
	if (programs_emulated())
		args.insert(args.begin(), "--no-namespace");
	const child_process child =
		start_child(tree.program("quillon-sim"), args, own_file(".out"), own_file(".err"));
	for (int i = 0; i < 100 && read_file(own_file(".out"), true).empty(); i++)
		usleep(20000);
	kill(static_cast<pid_t>(child.id), SIGKILL);
	int status = 0;
	ASSERT_EQ(waitpid(static_cast<pid_t>(child.id), &status, 0), static_cast<pid_t>(child.id));
	mark_children_simulated(false);
	EXPECT_EQ(read_file(own_file(".err"), true), "");
	EXPECT_EQ(system(("rmdir '" + temp + "'").c_str()), 0) << "TMPDIR holds a file";
	for (const char *suffix : {".out", ".err", ".capture"})
		remove_file(own_file(suffix));
}

// Ctrl-C in the middle of a request of a captured run ends it as it ends
// the bare run: by the signal. (Windows: packaging/checks/windows.sh.)
TEST_F(Capture, InterruptedCaptureEndsAsTheBareRun)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	const std::string log = full_path(own_file(".log"));
	scoped_env delay("PLATFORM_STANDIN_DELAY", "20");
	scoped_env logged("PLATFORM_STANDIN_LOG", log);
	for (bool captured : {false, true}) {
		SCOPED_TRACE(captured ? "captured" : "bare");
		remove_file(log);
		const std::vector<std::string> args =
			captured ? std::vector<std::string>{"--capture", capture, tree.program("motorswitch"),
							    "on"}
				 : std::vector<std::string>{"on"};
		const child_process child =
			start_child(captured ? tree.program("quillon-sim") : tree.program("motorswitch"),
				    args, own_file(".out"), own_file(".err"));
		for (int i = 0;
		     i < 300 && read_file(log, true).find("quill_tap_motor_on") == std::string::npos; i++)
			usleep(100000);
		ASSERT_NE(read_file(log, true).find("quill_tap_motor_on"), std::string::npos)
			<< "no request under way";
		kill(static_cast<pid_t>(child.id), SIGINT);
		int status = 0;
		ASSERT_EQ(waitpid(static_cast<pid_t>(child.id), &status, 0), static_cast<pid_t>(child.id));
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
	}
	for (const char *suffix : {".out", ".err", ".log", ".capture"})
		remove_file(own_file(suffix));
}
#endif

#ifndef _WIN32
// A run the capture layer cannot begin fails its first call with one line
// that says why, and writes nothing of it: the layer's variable cleared,
// or a program's name and arguments too long for the line of the run.
TEST_F(Capture, RunThatCannotBeCapturedSaysWhy)
{
	installed_tree tree;
	const std::string capture = full_path(own_file(".capture"));
	struct begin_case {
		std::string script;
		std::string err_head; // the one line the run says, from its start
		std::string err_tail; // to its end
		const char *platform_calls;
		size_t lines; // of the capture
	};
	const std::string serial(600, 's');
	const begin_case cases[] = {
		{"unset QUILLON_SIM_CAPTURE; '" + tree.program("motorswitch") + "' on",
		 "quillon: QUILLON_SIM_CAPTURE is not set: ",
		 "the capture layer runs only under quillon-sim --capture", "", 2},
		{"'" + tree.program("open_adapter") + "' A1 " + std::string(5000, 'x'),
		 "quillon: QUILLON_SIM_CAPTURE: the line that opens the run would be longer than 4096 ",
		 "bytes", "", 2},
		// A call's line longer than the capture's lines may be, with a
		// serial number from outside: refused whole, never cut short, and
		// the open undone.
		{"'" + tree.program("open_adapter") + "' " + serial,
		 "quillon: QUILLON_SIM_CAPTURE: the line of quill_driver_open_ex(&handle, \"sss",
		 "is too long", "platform quill_driver_open_ex\nplatform quill_driver_close\n", 4},
	};
	for (const begin_case &c : cases) {
		SCOPED_TRACE(c.err_head);
		const run_result r =
			run(tree.program("quillon-sim"), {"--capture", capture, "/bin/sh", "-c", c.script});
		EXPECT_NE(r.exit_status, 0);
		EXPECT_EQ(r.err.rfind(c.err_head, 0), 0U) << r.err;
		EXPECT_TRUE(line_around(r.err, "", c.err_tail)) << r.err;
		EXPECT_EQ(r.platform_calls, c.platform_calls);
		const std::string text = read_file(capture, true);
		EXPECT_EQ(split_lines(text).size(), c.lines) << text;
		EXPECT_EQ(text.find(" call: "), std::string::npos) << text;
		// No setting answers as the run did, which lacks a call.
		EXPECT_EQ(text.find(" setting: QUILLON_SIM="), std::string::npos) << text;
	}
	// A long serial number that its line holds is kept whole.
	const std::string kept(300, 'k');
	run(tree.program("quillon-sim"), {"--capture", capture, tree.program("open_adapter"), kept});
	EXPECT_NE(
		read_file(capture, true).find(" call: quill_driver_open_ex(&handle, \"" + kept + "\") = 0\n"),
		std::string::npos);
	remove_file(capture);
}

// A platform's library that lacks a call: the tool alone refuses it in one
// line before its first call reaches it. Captured, the capture layer says
// so in one line at the first call, the tool fails as when its open fails,
// and the capture says that no setting answers as the run did.
TEST_F(Capture, PlatformLibraryWithoutACallIsSaidSo)
{
	installed_tree tree;
	const std::string lacking = sibling_program("") + "standins/without-quill_tap_motor_off";
	scoped_env path("LD_LIBRARY_PATH", lacking);
	const run_result bare = run(tree.program("motorswitch"), {"on"});
	EXPECT_EQ(bare.exit_status, failed_exit_status());
	EXPECT_EQ(bare.err,
		  "motorswitch: cannot find quill_tap_motor_off in " + lacking + "/libquillon.so.1\n");
	EXPECT_NE(bare.out.find("* Turning tape motor on.\n"), std::string::npos) << bare.out;
	EXPECT_EQ(bare.platform_calls, "");

	const std::string capture = full_path(own_file(".capture"));
	const run_result r =
		run(tree.program("quillon-sim"), {"--capture", capture, tree.program("motorswitch"), "on"});
	EXPECT_EQ(r.exit_status, failed_exit_status());
	EXPECT_EQ(r.err, "quillon: the platform's library has no quill_tap_motor_off\n");
	EXPECT_NE(r.out.find("Driver error."), std::string::npos) << r.out;
	const std::vector<std::string> lines = split_lines(read_file(capture, true));
	ASSERT_FALSE(lines.empty());
	EXPECT_NE(lines.back().find(" setting: none (the platform's library could not be used)"),
		  std::string::npos)
		<< lines.back();
	EXPECT_EQ(r.platform_calls, "");
	remove_file(capture);
}
#endif

#ifdef _WIN32
// Without the platform's DLL, the capture layer says so in one line and
// the tool fails as it does when its DLL's open fails.
TEST_F(Capture, WithoutThePlatformsDllTheLayerSaysSo)
{
	installed_tree tree;
	scoped_env path("PATH", "");
	const std::string capture = full_path(own_file(".capture"));
	const run_result r = run(tree.program("quillon-sim"), {"--capture", capture, "motorswitch", "on"});
	EXPECT_EQ(r.exit_status, -1);
	EXPECT_EQ(r.err.rfind("quillon: cannot load the platform's quillon.dll: ", 0), 0U) << r.err;
	EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
	EXPECT_NE(r.out.find("Driver error."), std::string::npos) << r.out;
	// No setting answers as the run did (the layer's line is the
	// difference): the capture says so instead of writing a healthy one.
	const std::vector<std::string> lines = split_lines(read_file(capture, true));
	ASSERT_FALSE(lines.empty());
	const std::string &last = lines.back();
	EXPECT_NE(last.find(" setting: none (the platform's library could not be used)"), std::string::npos)
		<< last;
	remove_file(capture);
}
#endif

} // namespace
