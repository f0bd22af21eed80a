// quillon-sim end to end: its own interface, the command's exit status and
// arguments passed on unchanged, and the simulated libraries for the
// command.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

TEST(Runner, UsageNamesTheCommandAndTheSettings)
{
	struct usage_case {
		std::vector<std::string> args;
		int exit_status;
		bool on_stdout;
	};
	const usage_case cases[] = {
		{{}, 2, false},
		{{"--help"}, 0, true},
		{{"--"}, 2, false},
	};
	for (const usage_case &c : cases) {
		SCOPED_TRACE(describe_args(c.args));
		const runner_result run = run_runner(c.args, {});
		EXPECT_EQ(run.exit_status, c.exit_status);
		const std::string &usage = c.on_stdout ? run.out : run.err;
		EXPECT_TRUE(starts_with(usage, "usage: quillon-sim COMMAND [ARGUMENTS...]\n")) << usage;
		EXPECT_NE(usage.find("quillon-sim motorswitch on\n"), std::string::npos) << usage;
		for (const char *name :
		     {"QUILLON_SIM ", "QUILLON_SIM_RECORD", "QUILLON_VIREO_SIM ", "QUILLON_VIREO_SIM_RECORD"})
			EXPECT_NE(usage.find(name), std::string::npos) << name;
		EXPECT_EQ(c.on_stdout ? run.err : run.out, "");
	}
}

TEST(Runner, UnknownOptionIsAUsageError)
{
	const runner_result run = run_runner({"-x"}, {"motorswitch", "on"});
	EXPECT_EQ(run.exit_status, 2);
	EXPECT_TRUE(starts_with(run.err, "quillon-sim: unknown option '-x'\nusage: quillon-sim COMMAND"))
		<< run.err;
	EXPECT_EQ(run.out, "");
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
#endif

} // namespace
