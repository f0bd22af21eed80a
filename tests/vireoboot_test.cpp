// vireoboot end to end: the built program against the simulated vireo
// adapter, checked on its output, its exit status and the calls that
// reached the library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

const std::string init_ok = "quillon_plugin_init() = 0";
const std::string open_ok = "quillon_plugin_driver_open(&handle, NULL) = 0";
const std::string request_ok = "vireo_plugin_control_msg(handle, 4) = 0";
const std::string close_ok = "quillon_plugin_driver_close(handle) = 0";
const std::string uninit_ok = "quillon_plugin_uninit() = 0";

const std::string success = "Success. vireo now in bootloader mode.\nRun your firmware update program now.\n";
const std::string refused = "error entering bootloader mode, aborting\n";
const std::string setup_failed = "initialization error, aborting\n";

struct boot_case {
	const char *name;
	std::string setting;
	std::string printed; // on standard error
	int exit_status;
	std::vector<std::string> calls;
};

const boot_case cases[] = {
	{"healthy adapter", "", success, 0, {init_ok, open_ok, request_ok, close_ok, uninit_ok}},
	{"plug-in cannot start", "no-plugin", setup_failed, 1, {"quillon_plugin_init() = -1"}},
	{"init fails with a positive value", "init=2", setup_failed, 1, {"quillon_plugin_init() = 2"}},
	{"no adapter",
	 "no-adapter",
	 setup_failed,
	 1,
	 {init_ok, "quillon_plugin_driver_open(&handle, NULL) = -1"}},
	{"open fails with a positive value",
	 "open=5",
	 setup_failed,
	 1,
	 {init_ok, "quillon_plugin_driver_open(&handle, NULL) = 5"}},
	{"request refused",
	 "refused",
	 refused,
	 1,
	 {init_ok, open_ok, "vireo_plugin_control_msg(handle, 4) = -1", close_ok, uninit_ok}},
	{"request refused with a positive value",
	 "control=1",
	 refused,
	 1,
	 {init_ok, open_ok, "vireo_plugin_control_msg(handle, 4) = 1", close_ok, uninit_ok}},
	{"failing close and uninit are not read",
	 "close=-1,uninit=-1",
	 success,
	 0,
	 {init_ok, open_ok, request_ok, "quillon_plugin_driver_close(handle) = -1",
	  "quillon_plugin_uninit() = -1"}},
};

TEST(Vireoboot, Outcomes)
{
	for (const boot_case &c : cases) {
		SCOPED_TRACE(std::string(c.name) + ", QUILLON_VIREO_SIM=" + c.setting);
		tool_run run = run_tool("vireoboot", {}, vireo_adapter, c.setting);
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, native_text(c.printed));
		EXPECT_EQ(run.exit_status, c.exit_status);
		EXPECT_EQ(run.calls, c.calls);
	}
}

TEST(Vireoboot, IgnoresArguments)
{
	const std::vector<std::string> command_lines[] = {
		{"--help"}, {"-h"}, {"/?"}, {"on"}, {""}, {"a", "b c", "--force"},
	};
	for (const std::vector<std::string> &args : command_lines) {
		for (const boot_case &c : {cases[0], cases[5]}) {
			SCOPED_TRACE(std::string(c.name) + ", args " + describe_args(args));
			tool_run run = run_tool("vireoboot", args, vireo_adapter, c.setting);
			EXPECT_EQ(run.out, "");
			EXPECT_EQ(run.err, native_text(c.printed));
			EXPECT_EQ(run.exit_status, c.exit_status);
			EXPECT_EQ(run.calls, c.calls);
		}
	}
}

TEST(Vireoboot, BadLibrarySettingFailsTheInit)
{
	struct bad_setting {
		std::string setting;
		std::string complaint;
	};
	const bad_setting bad[] = {
		{"bootloader", "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 'bootloader'\n"},
		{"refused,reset=1", "quillon-vireo: QUILLON_VIREO_SIM: unknown call 'reset' (expected init, "
				    "open, control, close or uninit)\n"},
		{"control=ok",
		 "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'control=ok' (expected control=RESULT)\n"},
		{"open=-2147483649", "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'open=-2147483649' "
				     "(expected open=RESULT)\n"},
		{"ｒｅｆｕｓｅｄ", "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 'ｒｅｆｕｓｅｄ'\n"},
		{"control=-１",
		 "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'control=-１' (expected control=RESULT)\n"},
		{"uninit=0\n\x1b[1A", "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'uninit=0\\n\\x1b[1A' "
				      "(expected uninit=RESULT)\n"},
	};
	for (const bad_setting &c : bad) {
		SCOPED_TRACE("QUILLON_VIREO_SIM=" + describe_args({c.setting}));
		tool_run run = run_tool("vireoboot", {}, vireo_adapter, c.setting);
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err, native_text(c.complaint + setup_failed));
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(run.calls, std::vector<std::string>{"quillon_plugin_init() = -1"});
	}
}

} // namespace
