// quillon-sim end to end: its own interface, the command's exit status and
// arguments passed on unchanged, and the simulated libraries for the
// command.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

struct runner_result {
	int exit_status;
	std::string out;
	std::string err;
};

// Runs quillon-sim with args before the command and the command (a program
// built next to the tests when local is set, started through the
// emulator if there is one).
runner_result run_runner(const std::vector<std::string> &options, const std::vector<std::string> &command,
			 bool local = true)
{
	std::vector<std::string> args = options;
	// An emulator (qemu-user) runs the runner in more than one thread, for
	// which the kernel makes no namespace: the native builds test them.
	if (!command.empty() && programs_emulated())
		args.insert(args.begin(), "--no-namespace");
	if (!command.empty()) {
		if (local) {
			const std::vector<std::string> emulator = emulator_words();
			args.insert(args.end(), emulator.begin(), emulator.end());
			args.push_back(sibling_program(command.front()));
		} else {
			args.push_back(command.front());
		}
		args.insert(args.end(), command.begin() + 1, command.end());
	}
	const std::string base =
		std::string("runner-") + testing::UnitTest::GetInstance()->current_test_info()->name();
	runner_result result;
	result.exit_status = run_child(sibling_program("quillon-sim"), args, base + ".out", base + ".err");
	result.out = read_file(base + ".out", true);
	result.err = read_file(base + ".err", true);
	remove_file(base + ".out");
	remove_file(base + ".err");
	return result;
}

bool starts_with(const std::string &text, const std::string &prefix)
{
	return text.compare(0, prefix.size(), prefix) == 0;
}

// Exactly one line.
bool one_line(const std::string &text)
{
	return !text.empty() && text.find('\n') == text.size() - 1;
}

// The runner's synopsis; only Linux runs have a network to share.
const std::string usage_line =
#ifdef _WIN32
	"usage: quillon-sim [--no-namespace] [--capture FILE | --replay FILE] COMMAND [ARGUMENTS...]";
#else
	"usage: quillon-sim [--no-namespace] [--share-net] [--capture FILE | --replay FILE] COMMAND "
	"[ARGUMENTS...]";
#endif

TEST(Runner, HelpNamesTheCommandTheSettingsAndTheManual)
{
	const runner_result run = run_runner({"--help"}, {});
	EXPECT_EQ(run.exit_status, 0);
	EXPECT_TRUE(starts_with(run.out, usage_line + "\n")) << run.out;
	for (const char *needle :
	     {"quillon-sim motorswitch on\n", "QUILLON_SIM ", "QUILLON_SIM_RECORD", "QUILLON_VIREO_SIM ",
	      "QUILLON_VIREO_SIM_RECORD", "no-play", "tape-not-detected", "refused", "125", "126", "127",
	      "--capture FILE", "--replay FILE",
#ifdef _WIN32
	      "doc\\quillon-sim.txt"
#else
	      "man quillon-sim"
#endif
	     })
		EXPECT_NE(run.out.find(needle), std::string::npos) << needle;
	EXPECT_EQ(run.err, "");
	// Wherever they stand before the command, and with any option.
	const std::vector<std::vector<std::string>> elsewhere = {{"--no-namespace", "--help"},
								 {"--capture", "x.capture", "--help"},
								 {"--replay", "x", "--help"}};
	for (const std::vector<std::string> &options : elsewhere) {
		const runner_result again = run_runner(options, {});
		EXPECT_EQ(again.exit_status, 0) << again.err;
		EXPECT_EQ(again.out, run.out);
	}
	for (const std::vector<std::string> &options :
	     std::vector<std::vector<std::string>>{{"--version"}, {"--no-namespace", "--version"}}) {
		const runner_result version = run_runner(options, {});
		EXPECT_EQ(version.exit_status, 0) << version.err;
		EXPECT_TRUE(starts_with(version.out, "quillon-sim ") && one_line(version.out)) << version.out;
	}
}

// The runner's own failures exit 125, as env's do, so that they cannot be
// taken for the command's status; each is one line.
TEST(Runner, UsageErrorsExit125WithOneLine)
{
	struct usage_case {
		std::vector<std::string> options;
		std::vector<std::string> command;
		std::string line;
	};
	const std::string usage = usage_line;
	const usage_case cases[] = {
		{{}, {}, "quillon-sim: no command given (" + usage},
		{{"--"}, {}, "quillon-sim: no command given (" + usage},
		{{"-x"}, {"motorswitch", "on"}, "quillon-sim: unknown option '-x' (" + usage},
		{{"--help=x"}, {}, "quillon-sim: unknown option '--help=x' (" + usage},
		{{"--capture"}, {}, "quillon-sim: --capture needs a FILE (" + usage},
		{{"--replay", ""}, {"print_args"}, "quillon-sim: --replay needs a FILE (" + usage},
		{{"--replay", "x.capture"}, {}, "quillon-sim: no command given (" + usage},
		{{"--replay", "x.capture", "--capture"},
		 {"print_args"},
		 "quillon-sim: --capture and --replay do not go together ("},
		{{"--no-namespace", "--no-namespace", "--bogus"},
		 {"print_args"},
		 "quillon-sim: unknown option '--bogus' ("},
	};
	for (const usage_case &c : cases) {
		SCOPED_TRACE(describe_args(c.options));
		const runner_result run = run_runner(c.options, c.command);
		EXPECT_EQ(run.exit_status, 125);
		EXPECT_TRUE(starts_with(run.err, c.line)) << run.err;
		EXPECT_TRUE(one_line(run.err)) << run.err;
		EXPECT_EQ(run.out, "");
	}
}

// A capture to replay that cannot be read or is none, and one that cannot
// be written: one line naming it, 125, and the command is not run.
TEST(Runner, CaptureFileThatCannotBeUsedIsRefused)
{
	ASSERT_TRUE(write_file("empty.capture", ""));
	ASSERT_TRUE(write_file("garbage.capture", "quillon-sim capture 10\nquillon 1 run: motorswitch\n"));
	// Beyond the limits of a replay: a line of 64 KiB, and 4097 runs that
	// are open at once.
	const std::string head = "quillon-sim capture 2\ncommand: x\n";
	ASSERT_TRUE(
		write_file("long-line.capture", head + "quillon 1 run: " + std::string(65536, 'x') + "\n"));
	std::string crowded = head;
	for (int i = 1; i <= 4097; i++)
		crowded += "quillon " + std::to_string(i) + " run: motorswitch on\n";
	ASSERT_TRUE(write_file("crowded.capture", crowded));
	struct file_case {
		std::vector<std::string> options;
		std::string line;
	};
#ifndef _WIN32
	// A FIFO that no one writes to would be waited on for ever.
	remove_file("fifo.capture");
	ASSERT_EQ(mkfifo("fifo.capture", 0600), 0);
#endif
	const file_case cases[] = {
		{{"--replay", "missing.capture"}, "quillon-sim: cannot read the capture 'missing.capture': "},
#ifdef _WIN32
		{{"--replay", "."}, "quillon-sim: cannot read the capture '.': "},
		{{"--replay", "NUL"}, "quillon-sim: 'NUL' is not a capture (not a regular file)\n"},
#else
		{{"--replay", "."}, "quillon-sim: '.' is not a capture (not a regular file)\n"},
		{{"--replay", "fifo.capture"},
		 "quillon-sim: 'fifo.capture' is not a capture (not a regular file)\n"},
#endif
		{{"--replay", "empty.capture"},
		 "quillon-sim: 'empty.capture' is not a capture (its first line is not 'quillon-sim capture "
		 "2')\n"},
		{{"--replay", "garbage.capture"},
		 "quillon-sim: 'garbage.capture' is not a capture (its first line is not 'quillon-sim "
		 "capture 2')\n"},
		{{"--replay", "long-line.capture"},
		 "quillon-sim: the capture 'long-line.capture' cannot be replayed: the line at byte 33 is "
		 "longer than 65535 bytes\n"},
		{{"--replay", "crowded.capture"},
		 "quillon-sim: the capture 'crowded.capture' cannot be replayed: more than 4096 runs of "
		 "quillon are open at once at byte 134094\n"},
		{{"--capture", "no-such-folder/x.capture"},
		 "quillon-sim: cannot write the capture 'no-such-folder/x.capture': "},
	};
	for (const file_case &c : cases) {
		SCOPED_TRACE(describe_args(c.options));
		// A capture is refused inside a run.
		mark_children_simulated(c.options[0] != "--capture");
		const runner_result run = run_runner(c.options, {"print_args", "ran"});
		mark_children_simulated(true);
		EXPECT_EQ(run.exit_status, 125);
		EXPECT_TRUE(starts_with(run.err, c.line)) << run.err;
		EXPECT_TRUE(one_line(run.err)) << run.err;
		EXPECT_EQ(run.out, "");
	}
	remove_file("empty.capture");
	for (const char *name : {"garbage.capture", "long-line.capture", "crowded.capture", "fifo.capture"})
		remove_file(name);
#ifndef _WIN32
	// From a folder that was removed, a capture named from there has no
	// path. (A shell starts the runner there: not under an emulator.)
	if (programs_emulated())
		return;
	mark_children_simulated(false);
	const int status = run_child(
		"/bin/sh",
		{"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" --capture x.capture true",
		 sibling_program("quillon-sim")},
		"gone.out", "gone.err");
	mark_children_simulated(true);
	EXPECT_EQ(status, 125);
	EXPECT_EQ(read_file("gone.err", true),
		  "quillon-sim: cannot find the capture 'x.capture': No such file or directory\n");
	remove_file("gone.out");
	remove_file("gone.err");
#endif
}

// A run put on the simulator never reaches the adapters: a capture that it
// starts is refused.
TEST(Runner, CaptureInsideASimulatedRunIsRefused)
{
	const runner_result run = run_runner(
		{}, {"quillon-sim", "--capture", "inner.capture", sibling_program("print_args"), "ran"});
	EXPECT_EQ(run.exit_status, 125);
	EXPECT_EQ(run.err, "quillon-sim: --capture inside a run on the simulated adapters would reach "
			   "the real ones: capture outside quillon-sim\n");
	EXPECT_EQ(run.out, "");
	remove_file("inner.capture");
}

#ifndef _WIN32
// Every run on the simulator says so, for a prompt to show, also without
// namespaces (tests/linux/run_apart.sh shows that the variable makes no
// simulated library answer outside a run).
TEST(Runner, RunSaysWhatItIs)
{
	const char shows[] = "echo \"[${QUILLON_SIM_ACTIVE-}]\"";
	EXPECT_EQ(run_runner({}, {"/bin/sh", "-c", shows}, false).out, "[1]\n");
	EXPECT_EQ(run_runner({"--no-namespace"}, {"/bin/sh", "-c", shows}, false).out, "[1]\n");
}
#endif

// A run inside a run is that run: a replay cannot start there.
TEST(Runner, ReplayInsideASimulatedRunIsRefused)
{
	ASSERT_TRUE(write_file("inner-replay.capture", "quillon-sim capture 2\ncommand: x\n"));
	const runner_result run = run_runner({}, {"quillon-sim", "--replay", "inner-replay.capture",
						  sibling_program("print_args"), "ran"});
	EXPECT_EQ(run.exit_status, 125);
	EXPECT_EQ(run.err,
		  "quillon-sim: a replay cannot start inside a run on the simulated adapters: start it "
		  "outside quillon-sim\n");
	EXPECT_EQ(run.out, "");
	remove_file("inner-replay.capture");
}

TEST(Runner, CommandThatCannotRunGivesEnvStatuses)
{
	FILE *file = fopen("not-runnable.exe", "w");
	ASSERT_NE(file, nullptr);
	fputs("not a program\n", file);
	fclose(file);
	struct failure_case {
		std::string command;
		int exit_status;
	};
	const failure_case cases[] = {
		{"no-such-command-here", 127},
		{"./not-runnable.exe", 126},
	};
	for (const failure_case &c : cases) {
		SCOPED_TRACE(c.command);
		const runner_result run = run_runner({}, {c.command}, false);
		EXPECT_EQ(run.exit_status, c.exit_status);
		EXPECT_TRUE(starts_with(run.err, "quillon-sim: cannot run '" + c.command + "': ")) << run.err;
		EXPECT_TRUE(one_line(run.err)) << run.err;
		EXPECT_EQ(run.out, "");
	}
	remove_file("not-runnable.exe");
}

TEST(Runner, CommandRunsOnTheSimulatorsWithItsOwnStatus)
{
	set_env(tape_adapter.setting_var, "no-play");
	set_env(vireo_adapter.setting_var, "refused");
	const runner_result motor = run_runner({}, {"motorswitch", "on"});
	const runner_result usage = run_runner({"--"}, {"motorswitch", "sideways"});
	const runner_result boot = run_runner({}, {"vireoboot"});
	unset_env(tape_adapter.setting_var);
	unset_env(vireo_adapter.setting_var);

	EXPECT_EQ(motor.exit_status, failed_exit_status());
	EXPECT_NE(motor.out.find("Returned error [motor_on]: Tape drive not on <PLAY>.\n"), std::string::npos)
		<< motor.out << motor.err;
	EXPECT_EQ(usage.exit_status, failed_exit_status());
	EXPECT_NE(usage.out.find("Usage: motorswitch <command>\n"), std::string::npos)
		<< usage.out << usage.err;
	EXPECT_EQ(boot.exit_status, 1);
	EXPECT_EQ(boot.err, "error entering bootloader mode, aborting\n");
}

TEST(Runner, ArgumentsReachTheCommandUnchanged)
{
	const std::vector<std::string> args = {"plain",         "two words",    "",   "q\"uote", "\"",
					       "back\\slash\\", "trailing\\\\", "-x", "--",      "tab\there",
					       "ünï 記録 ø"};
	std::vector<std::string> command = {"print_args"};
	command.insert(command.end(), args.begin(), args.end());
	const runner_result run = run_runner({}, command);
	EXPECT_EQ(run.exit_status, 0) << run.err;
	std::string expected;
	for (const std::string &arg : args)
		expected += "[" + arg + "]\n";
	EXPECT_EQ(run.out, expected);
}

#ifndef _WIN32
// The simulators' folder comes first, what the user had stays after it, and
// an empty setting adds no empty element (the current folder).
TEST(Runner, LibraryPathKeepsTheUsersAfterTheSimulators)
{
	const char show[] = "printf '%s\\n' \"$LD_LIBRARY_PATH\"";
	set_env("LD_LIBRARY_PATH", "/no/such/folder:/another");
	const runner_result kept = run_runner({}, {"/bin/sh", "-c", show}, false);
	set_env("LD_LIBRARY_PATH", "");
	const runner_result empty = run_runner({}, {"/bin/sh", "-c", show}, false);
	unset_env("LD_LIBRARY_PATH");

	const std::string suffix = "/quillon-sim:/no/such/folder:/another\n";
	ASSERT_GT(kept.out.size(), suffix.size()) << kept.out << kept.err;
	EXPECT_EQ(kept.out.substr(0, 1), "/");
	EXPECT_EQ(kept.out.substr(kept.out.size() - suffix.size()), suffix);
	EXPECT_EQ(empty.out, kept.out.substr(0, kept.out.size() - suffix.size()) + "/quillon-sim\n");
}

// A folder of the test's own, holding a copy of the runner in bin/ (the
// simulated libraries are not copied along).
std::string runner_copy(const std::string &folder)
{
	const std::string bin = folder + "/bin";
	mkdir(folder.c_str(), 0755);
	mkdir(bin.c_str(), 0755);
	const std::string bytes = read_file(sibling_program("quillon-sim"), false);
	std::string copy = bin + "/quillon-sim";
	FILE *file = fopen(copy.c_str(), "wb");
	if (file != nullptr) {
		fwrite(bytes.data(), 1, bytes.size(), file);
		fclose(file);
	}
	chmod(copy.c_str(), 0755);
	return copy;
}

// The loader splits LD_LIBRARY_PATH at : and ; and expands $ORIGIN and
// $LIB: a runner whose folder holds any of them refuses to run, rather
// than put a path there that means another folder.
TEST(Runner, FolderTheLoaderWouldReadOtherwiseIsRefused)
{
	struct folder_case {
		std::string name;
		std::string complaint;
	};
	const folder_case cases[] = {
		{"runner-a:b",
		 "quillon-sim: its folder holds ':', which the loader reads in a library path: "},
		{"runner-a;b",
		 "quillon-sim: its folder holds ';', which the loader reads in a library path: "},
		{"runner-$ORIGIN",
		 "quillon-sim: its folder holds '$', which the loader reads in a library path: "},
		{"runner-$LIB",
		 "quillon-sim: its folder holds '$', which the loader reads in a library path: "},
		// The same copy in a plain folder gets further: its libraries
		// were not copied along.
		{"runner-plain", "quillon-sim: the simulated libraries are missing: "},
	};
	for (const folder_case &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string runner = runner_copy(c.name);
		const int status = run_child(runner, {"/bin/true"}, c.name + ".out", c.name + ".err");
		const std::string err = read_file(c.name + ".err", true);
		EXPECT_EQ(status, 125);
		EXPECT_TRUE(starts_with(err, c.complaint)) << err;
		EXPECT_TRUE(one_line(err)) << err;
		EXPECT_EQ(read_file(c.name + ".out", true), "");
		remove_file(c.name + ".out");
		remove_file(c.name + ".err");
		remove_file(runner);
		rmdir((c.name + "/bin").c_str());
		rmdir(c.name.c_str());
	}
}

// A capture whose first lines do not fit says why (a short write is no
// success), and leaves no file behind.
TEST(Runner, CaptureThatCannotBeWrittenWholeLeavesNone)
{
	if (programs_emulated())
		GTEST_SKIP() << "the shell's limit would hold for the emulator";
	mark_children_simulated(false);
	remove_file("full.capture");
	// One block of 512 bytes fits: the command line does not.
	const std::string script =
		"ulimit -f 1 && trap '' XFSZ && exec \"$0\" --capture full.capture \"$1\" \"$2\"";
	const int status = run_child("/bin/sh",
				     {"-c", script, sibling_program("quillon-sim"),
				      sibling_program("print_args"), std::string(600, 'x')},
				     "full.out", "full.err");
	mark_children_simulated(true);
	const std::string err = read_file("full.err", true);
	EXPECT_EQ(status, 125) << err;
	EXPECT_EQ(err, "quillon-sim: cannot write the capture 'full.capture': No space left on device\n");
	EXPECT_EQ(read_file("full.out", true), "");
	FILE *left = fopen("full.capture", "rb");
	EXPECT_EQ(left, nullptr) << "a torn capture was left";
	if (left != nullptr)
		fclose(left);
	for (const char *name : {"full.out", "full.err", "full.capture"})
		remove_file(name);
}

#ifndef _WIN32
// Environments the runner cannot extend, and a command too long for the
// capture's command line: one line each, 125, and the command is not run.
TEST(Runner, WhatCannotBeSetIsRefused)
{
	struct limit_case {
		const char *variable; // set to 70000 bytes, or nullptr
		std::vector<std::string> options;
		std::string argument;
		std::string line;
	};
	const std::string long_text(70000, 'x');
	const limit_case cases[] = {
		{"PATH", {}, "ran", "quillon-sim: PATH is too long to put '"},
		{"LD_LIBRARY_PATH",
		 {"--no-namespace"},
		 "ran",
		 "quillon-sim: LD_LIBRARY_PATH is too long to put '"},
		{nullptr,
		 {"--capture", "long.capture"},
		 long_text,
		 "quillon-sim: the command is too long for the capture's command line\n"},
	};
	for (const limit_case &c : cases) {
		SCOPED_TRACE(c.line);
		std::unique_ptr<scoped_env> variable;
		if (c.variable != nullptr)
			variable.reset(new scoped_env(c.variable, "/" + long_text));
		mark_children_simulated(c.options.empty() || c.options[0] != "--capture");
		const runner_result run = run_runner(c.options, {"print_args", c.argument});
		mark_children_simulated(true);
		EXPECT_EQ(run.exit_status, 125);
		// One line, which names the folder it would put first.
		EXPECT_EQ(run.err.substr(0, c.line.size()), c.line);
		EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
		EXPECT_EQ(run.out, "");
	}
	remove_file("long.capture");
}

// A run in its sandbox ends as its command ends, by the same signal where
// one ended it; a signal the runner alone is sent, at any moment of the
// run's start, reaches the command once and ends the run by that signal.
TEST(Runner, SandboxPassesSignalsOnOnce)
{
	if (programs_emulated() || under_valgrind())
		GTEST_SKIP() << "the sandbox is tried where the runner runs natively";
	if (run_runner({}, {"print_args"}).exit_status != 0)
		GTEST_SKIP() << "no sandbox can be had here";
	struct signal_case {
		const char *script;
		int signal; // sent to the runner after delay_ms, or none
		int delay_ms;
		int status; // no_exit: ended by a signal
		const char *out;
	};
	const char waits[] =
		"trap 'echo got' HUP; echo >started; while [ ! -e stop ]; do sleep 0.02; done; exit 4";
	const signal_case cases[] = {
		{"exit 3", 0, 0, 3, ""},
		{"kill -TERM $$", 0, 0, no_exit, ""},
		{"kill -INT $$", 0, 0, no_exit, ""},
		{"exec sleep 5", SIGTERM, 0, no_exit, ""},
		{"exec sleep 5", SIGHUP, 0, no_exit, ""},
		{"exec sleep 5", SIGTERM, 1, no_exit, ""},
		{"exec sleep 5", SIGHUP, 3, no_exit, ""},
		{"exec sleep 5", SIGTERM, 10, no_exit, ""},
		{"exec sleep 5", SIGQUIT, 200, no_exit, ""},
		{waits, SIGHUP, -1, 4, "got\n"},
	};
	for (const signal_case &c : cases) {
		SCOPED_TRACE(std::string(c.script) + " " + std::to_string(c.signal) + " " +
			     std::to_string(c.delay_ms));
		remove_file("started");
		remove_file("stop");
		const child_process runner =
			start_child(sibling_program("quillon-sim"), {"/bin/sh", "-c", c.script}, "signal.out",
				    "signal.err");
		if (c.delay_ms < 0) {
			// Once the command has started: sent, then the command is let go.
			while (read_file("started", false).empty())
				usleep(5000);
			kill(static_cast<pid_t>(runner.id), c.signal);
			usleep(300000);
			ASSERT_TRUE(write_file("stop", ""));
		} else if (c.signal != 0) {
			usleep(static_cast<useconds_t>(c.delay_ms) * 1000);
			kill(static_cast<pid_t>(runner.id), c.signal);
		}
		EXPECT_EQ(wait_child(runner), c.status) << read_file("signal.err", true);
		EXPECT_EQ(read_file("signal.out", true), c.out);
	}
	for (const char *name : {"signal.out", "signal.err", "started", "stop"})
		remove_file(name);
}

// A replay without namespaces whose state file cannot be made, in a TMPDIR
// that is not there: one line naming it, 125, and the command is not run.
TEST(Runner, ReplayWithoutItsStateFileIsRefused)
{
	if (under_valgrind())
		GTEST_SKIP() << "Valgrind keeps its own files in TMPDIR";
	ASSERT_TRUE(write_file("state.capture", "quillon-sim capture 2\ncommand: x\n"));
	scoped_env tmpdir("TMPDIR", "/no-such-folder-here");
	const runner_result run =
		run_runner({"--no-namespace", "--replay", "state.capture"}, {"print_args", "ran"});
	EXPECT_EQ(run.exit_status, 125);
	EXPECT_EQ(run.err, "quillon-sim: cannot make the replay's state file in '/no-such-folder-here': No "
			   "such file or directory\n");
	EXPECT_EQ(run.out, "");
	remove_file("state.capture");
}

#endif

// Where /proc is not mounted (a chroot made inside another), the runner
// finds its folder by the name it was started by, here a relative one. Its
// namespaces need /proc: it says so, and runs without them when told to.
#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_SANITIZED 1
#endif
#endif

TEST(Runner, FindsItsFolderWithoutProc)
{
#ifdef RUNNER_SANITIZED
	GTEST_SKIP() << "AddressSanitizer needs /proc";
#endif
	if (programs_emulated())
		GTEST_SKIP() << "qemu-user needs /proc";
	if (under_valgrind())
		GTEST_SKIP() << "Valgrind needs /proc";
	if (run_child("/usr/bin/unshare", {"-m", "true"}, "unshare.out", "unshare.err") != 0) {
		remove_file("unshare.out");
		remove_file("unshare.err");
		GTEST_SKIP() << "no mount namespace of its own can be had here";
	}
	// The runner is started by a shell here, which is no run.
	mark_children_simulated(false);
	const std::string runner = sibling_program("quillon-sim");
	const std::string folder = runner.substr(0, runner.rfind('/'));
	const char script[] = "mount -t tmpfs none /proc && ! test -e /proc/self/exe && cd \"$0\" && "
			      "exec ./quillon-sim \"$@\"";
	for (const bool apart : {true, false}) {
		std::vector<std::string> args = {"-m", "sh", "-c", script, folder};
		if (!apart)
			args.push_back("--no-namespace");
		args.insert(args.end(), {sibling_program("motorswitch"), "on"});
		const int status = run_child("/usr/bin/unshare", args, "noproc.out", "noproc.err");
		const std::string out = read_file("noproc.out", true);
		const std::string err = read_file("noproc.err", true);
		remove_file("noproc.out");
		remove_file("noproc.err");
		if (apart) {
			EXPECT_EQ(status, 125) << out << err;
			EXPECT_TRUE(
				starts_with(err,
					    "quillon-sim: cannot keep the run apart from the adapters: ") &&
				one_line(err))
				<< err;
			EXPECT_EQ(out, "");
			continue;
		}
		EXPECT_EQ(status, 0) << out << err;
		EXPECT_NE(out.find("* Turning tape motor on.\n"), std::string::npos) << out << err;
	}
	// A replay there has a state file with a name, which the runner
	// removes when the command has ended.
	const std::string temp = folder + "/noproc-tmp";
	ASSERT_EQ(system(("rm -rf '" + temp + "' && mkdir '" + temp + "'").c_str()), 0);
	ASSERT_TRUE(
		write_file("noproc.capture",
			   "quillon-sim capture 2\ncommand: motorswitch on\nquillon 1 run: motorswitch on\n"
			   "quillon 1 call: quill_driver_open_ex(&handle, NULL) = 0\n"
			   "quillon 1 call: quill_tap_get_ver(handle, &status) = 1, status 1\n"
			   "quillon 1 call: quill_tap_motor_on(handle, &status) = 1, status 251\n"
			   "quillon 1 call: quill_driver_close(handle) = 0\n"));
	scoped_env tmpdir("TMPDIR", temp);
	char here[4096];
	ASSERT_NE(getcwd(here, sizeof here), nullptr);
	const int status =
		run_child("/usr/bin/unshare",
			  {"-m", "sh", "-c", script, folder, "--no-namespace", "--replay",
			   std::string(here) + "/noproc.capture", sibling_program("motorswitch"), "on"},
			  "noproc.out", "noproc.err");
	const std::string out = read_file("noproc.out", true);
	EXPECT_EQ(status, 255) << out << read_file("noproc.err", true);
	EXPECT_NE(out.find("Tape drive not on <PLAY>."), std::string::npos) << out;
	EXPECT_EQ(system(("rmdir '" + temp + "'").c_str()), 0) << "the state file was left in TMPDIR";

	// However the command ends, and whatever signal the runner is sent
	// meanwhile: the runner ignores the terminal's interrupts, which reach
	// the command too, passes on the others, and ends as the command did,
	// its state file removed. The command has the signals as the runner
	// had them.
	struct ending_case {
		const char *command;
		int status;      // the runner's: no_exit where it ends by a signal
		const char *out; // what the command printed
	};
	const ending_case endings[] = {
		{"exit 3", 3, ""},
		{"kill -TERM $$", no_exit, ""},
		{"kill -INT $$", no_exit, ""},
		{"kill -QUIT $$", no_exit, ""},
		{"kill -TERM $PPID; exec sleep 5", no_exit, ""},
		{"kill -HUP $PPID; exec sleep 5", no_exit, ""},
		{"kill -INT $PPID; kill -QUIT $PPID; echo alive", 0, "alive\n"},
	};
	for (const ending_case &e : endings) {
		SCOPED_TRACE(e.command);
		ASSERT_EQ(system(("mkdir '" + temp + "'").c_str()), 0);
		const int status =
			run_child("/usr/bin/unshare",
				  {"-m", "sh", "-c", script, folder, "--no-namespace", "--replay",
				   std::string(here) + "/noproc.capture", "/bin/sh", "-c", e.command},
				  "noproc.out", "noproc.err");
		EXPECT_EQ(status, e.status) << read_file("noproc.err", true);
		EXPECT_EQ(read_file("noproc.out", true), e.out);
		EXPECT_EQ(system(("rmdir '" + temp + "'").c_str()), 0) << "the state file was left in TMPDIR";
	}
	// A command that cannot run, there too.
	ASSERT_EQ(system(("mkdir '" + temp + "'").c_str()), 0);
	const int not_run = run_child("/usr/bin/unshare",
				      {"-m", "sh", "-c", script, folder, "--no-namespace", "--replay",
				       std::string(here) + "/noproc.capture", "no-such-command-here"},
				      "noproc.out", "noproc.err");
	EXPECT_EQ(not_run, 127);
	EXPECT_EQ(read_file("noproc.err", true),
		  "quillon-sim: cannot run 'no-such-command-here': No such file or directory\n");
	EXPECT_EQ(system(("rmdir '" + temp + "'").c_str()), 0) << "the state file was left in TMPDIR";
	for (const char *name : {"noproc.out", "noproc.err", "noproc.capture"})
		remove_file(name);
	mark_children_simulated(true);
}
#endif

} // namespace

#ifndef _WIN32
// A test that ends (fails, say) before it waited for what it started leaves
// nothing running: what its program started, and what those started, end
// with the program. Run as its own test program, whose left-over shell
// and sleep the test looks for.
TEST(Suite, WhatATestLeavesRunningEndsWithItsProgram)
{
	const char *const leave = getenv("QUILLON_TEST_LEAVE_RUNNING");
	if (leave != nullptr) {
		start_child(
			"/bin/sh",
			{"-c", "sleep 300 & echo $! >\"$0.part\" && mv \"$0.part\" \"$0\" && wait", leave},
			"/dev/null", "/dev/null");
		for (int i = 0; i < 500 && read_file(leave, false).empty(); i++)
			usleep(10000);
		return;
	}
	if (programs_emulated())
		GTEST_SKIP() << "the emulator runs the build's own programs, not /bin/sh";
	const std::string pid_file = "leftover.pid";
	remove_file(pid_file);
	const scoped_env leave_running("QUILLON_TEST_LEAVE_RUNNING", pid_file);
	ASSERT_EQ(run_child(sibling_program("runner_test"),
			    {"--gtest_filter=Suite.WhatATestLeavesRunningEndsWithItsProgram"}, "leftover.out",
			    "leftover.err"),
		  0)
		<< read_file("leftover.out", false);
	const long sleeping = strtol(read_file(pid_file, false).c_str(), nullptr, 10);
	ASSERT_GT(sleeping, 0) << "the sleep's process number was not written";
	const int alive = kill(static_cast<pid_t>(sleeping), 0) == 0 || errno != ESRCH;
	EXPECT_FALSE(alive) << "the sleep is still running";
	if (alive)
		kill(static_cast<pid_t>(sleeping), SIGKILL);
	for (const char *file : {"leftover.pid", "leftover.out", "leftover.err"})
		remove_file(file);
}
#endif
