// Output into a pipe that nobody reads (grep -q, head, a closed terminal):
// the output calls fail, and the run still closes what it opened and ends
// with its documented exit status.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

struct pipe_case {
	const char *program;
	std::vector<std::string> args;
	std::string setting;
	int exit_status;
	std::vector<std::string> last_calls; // the record's last lines
};

const char tape_close[] = "quill_driver_close(handle) = 0";
const char vireo_close[] = "quillon_plugin_driver_close(handle) = 0";
const char vireo_uninit[] = "quillon_plugin_uninit() = 0";

// Runs the case with standard output and standard error into a pipe whose
// reading end is closed; prefix goes before the program (a wrapper such as
// stdbuf). Returns the exit status and fills calls.
int run_into_closed_pipe(const pipe_case &c, const std::vector<std::string> &prefix,
			 std::vector<std::string> *calls)
{
	const simulated_library &library =
		std::string(c.program) == "vireoboot" ? vireo_adapter : tape_adapter;
	const std::string record = std::string("pipe-") +
				   testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
				   c.program + ".calls";
	remove_file(record);
	set_env(library.record_var, record);
	if (!c.setting.empty())
		set_env(library.setting_var, c.setting);

	int fds[2];
	if (pipe(fds) != 0)
		return -1;
	close(fds[0]);
	std::vector<std::string> args = prefix;
	args.push_back(sibling_program(c.program));
	args.insert(args.end(), c.args.begin(), c.args.end());
	const std::string program = args.front();
	args.erase(args.begin());
	const int status = run_child_on(program, args, fds[1], fds[1]);
	close(fds[1]);

	unset_env(library.record_var);
	unset_env(library.setting_var);
	*calls = split_lines(read_file(record, false));
	remove_file(record);
	return status;
}

const pipe_case cases[] = {
	{"motorswitch", {"on"}, "", 0, {tape_close}},
	{"motorswitch", {"off"}, "no-play", 255, {tape_close}},
	{"motorswitch", {"sideways"}, "", 255, {}},
	{"vireoboot", {}, "", 0, {vireo_close, vireo_uninit}},
	{"vireoboot", {}, "refused", 1, {vireo_close, vireo_uninit}},
	{"vireoboot", {}, "no-adapter", 1, {"quillon_plugin_driver_open(&handle, NULL) = -1"}},
};

void check(const pipe_case &c, const std::vector<std::string> &prefix)
{
	SCOPED_TRACE(std::string(c.program) + " " + describe_args(c.args) + " setting " + c.setting);
	std::vector<std::string> calls;
	EXPECT_EQ(run_into_closed_pipe(c, prefix, &calls), c.exit_status);
	ASSERT_GE(calls.size(), c.last_calls.size());
	EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<long>(c.last_calls.size()), calls.end()),
		  c.last_calls);
}

TEST(BrokenPipe, RunGoesOnToTheClose)
{
	for (const pipe_case &c : cases)
		check(c, {});
}

// Line-buffered output fails at its first line, before the driver is open.
TEST(BrokenPipe, LineBufferedRunGoesOnToTheClose)
{
	const char stdbuf[] = "/usr/bin/stdbuf";
	if (access(stdbuf, X_OK) != 0)
		GTEST_SKIP() << stdbuf << " is not installed";
	if (programs_emulated())
		GTEST_SKIP() << "stdbuf sets the buffers of the emulator, not of the program it runs";
	// stdbuf preloads a library.
	scoped_env sanitizer("ASAN_OPTIONS", scoped_env::preload_allowed_sanitizer_options());
	for (const pipe_case &c : cases)
		check(c, {stdbuf, "-oL", "-eL"});
}

} // namespace
