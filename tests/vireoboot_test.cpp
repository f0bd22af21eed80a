// vireoboot end to end: the built program against the simulated vireo
// adapter, checked on its output, its exit status and the calls that
// reached the library.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

// These texts are compared whole with the lines of the library's record, so a change to the
// record's wording must be repeated here.
const std::string init_ok = "quillon_plugin_init() = 0";
const std::string open_ok = "quillon_plugin_driver_open(&handle, NULL) = 0";
const std::string request_ok = "vireo_plugin_control_msg(handle, 4) = 0";
const std::string close_ok = "quillon_plugin_driver_close(handle) = 0";
const std::string uninit_ok = "quillon_plugin_uninit() = 0";

// The order counts as well as the content, since the vectors are compared element by element.
const std::vector<std::string> all_ok = {init_ok, open_ok, request_ok, close_ok, uninit_ok};
// A refused request still has to be followed by the close and the uninit.
const std::vector<std::string> refused_calls = {init_ok, open_ok, "vireo_plugin_control_msg(handle, 4) = -1",
						close_ok, uninit_ok};

// Expected on standard error even though the run succeeds; standard output must stay empty in
// every case.
const std::string success = "Success. vireo now in bootloader mode.\nRun your firmware update program now.\n";
const std::string refused = "error entering bootloader mode, aborting\n";
// Printed for a failed init and for a failed open alike; only the recorded calls tell the two
// apart.
const std::string setup_failed = "initialization error, aborting\n";

struct boot_case {
	const char *name;
	// Passed on as QUILLON_VIREO_SIM; an empty text leaves the variable unset.
	std::string setting;
	std::string printed; // on standard error
	int exit_status;
	std::vector<std::string> calls;
};

// IgnoresArguments picks rows 0 and 5 by index, so a row put in before "request refused" changes
// what that test covers. A failed init must be the last call, and a failed open must be followed
// by neither close nor uninit. Any nonzero result counts as a failure, positive ones too. Where
// items touch the same call the later one wins: "no-plugin,init=0" ends with an init of 0 and a
// full run. Numbers may be hexadecimal, so -0x1F is recorded as -31, but a leading zero does not
// mean octal: 010 is recorded as 10.
const boot_case cases[] = {
	{"healthy adapter", "", success, 0, all_ok},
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
	{"request refused", "refused", refused, 1, refused_calls},
	{"request refused with a positive value",
	 "control=1",
	 refused,
	 1,
	 {init_ok, open_ok, "vireo_plugin_control_msg(handle, 4) = 1", close_ok, uninit_ok}},
	// Items apply from left to right; "healthy" resets all before it.
	{"healthy by name", "healthy", success, 0, all_ok},
	{"healthy after a scenario", "refused,healthy", success, 0, all_ok},
	{"healthy after outcomes", "init=2,control=-9,uninit=1,healthy", success, 0, all_ok},
	{"outcome after a scenario", "no-plugin,init=0", success, 0, all_ok},
	{"scenario after an outcome", "init=2,no-plugin", setup_failed, 1, {"quillon_plugin_init() = -1"}},
	{"scenario after healthy",
	 "healthy,no-adapter",
	 setup_failed,
	 1,
	 {init_ok, "quillon_plugin_driver_open(&handle, NULL) = -1"}},
	{"refusal overridden by an outcome", "refused,control=0", success, 0, all_ok},
	{"outcome overridden by a refusal", "control=7,refused", refused, 1, refused_calls},
	{"empty items anywhere", ",refused,,", refused, 1, refused_calls},
	{"signed and hexadecimal numbers",
	 "control=+0x0,close=-0x1F,uninit=010",
	 success,
	 0,
	 {init_ok, open_ok, request_ok, "quillon_plugin_driver_close(handle) = -31",
	  "quillon_plugin_uninit() = 10"}},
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
		// Names the row in any failure message, as all rows share the same four checks.
		SCOPED_TRACE(std::string(c.name) + ", QUILLON_VIREO_SIM=" + c.setting);
		tool_run run = run_tool("vireoboot", {}, vireo_adapter, c.setting);
		EXPECT_EQ(run.out, "");
		// The expected text is written with bare line feeds; native_text turns them into the
		// platform's line ends, CR LF on Windows.
		EXPECT_EQ(run.err, native_text(c.printed));
		EXPECT_EQ(run.exit_status, c.exit_status);
		EXPECT_EQ(run.calls, c.calls);
	}
}

// Even --help must not stop the program from going through its whole sequence of calls. Each
// command line is tried with a healthy adapter and with one that refuses the request, so that both
// exit statuses are covered.
TEST(Vireoboot, IgnoresArguments)
{
	// {""} passes one empty argument, which is not the same as passing none.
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

// The library reports a setting it cannot read by failing the init with -1, so the program stops
// there as it does for a plug-in that cannot start.
TEST(Vireoboot, BadLibrarySettingFailsTheInit)
{
	struct bad_setting {
		std::string setting;
		std::string complaint;
	};
	// Ends only the complaints about an unknown scenario; those about a call or a value carry a
	// hint of their own.
	const std::string known = " (expected healthy, no-plugin, no-adapter or refused)";
	// One bad item spoils the whole setting, whether good items stand before it
	// ("refused,reset=1") or after it, and a later "healthy" does not excuse it. Names are
	// case-sensitive, and full-width letters or digits do not count as plain ones. The two large
	// numbers lie just out of range: 18446744073709551616 is 2^64, and -2147483649 is one below
	// the smallest 32-bit int. Control characters come back escaped, so a line feed inside an item
	// cannot split the complaint.
	const bad_setting bad[] = {
		{"bootloader",
		 "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 'bootloader'" + known + "\n"},
		{"Healthy", "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 'Healthy'" + known + "\n"},
		{"refused,reset=1",
		 "quillon-vireo: QUILLON_VIREO_SIM: unknown call in 'reset=1' (expected init, "
		 "open, control, close or uninit)\n"},
		// A bad item before good ones is quoted exactly.
		{"control=ok,refused",
		 "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'control=ok' (expected control=RESULT)\n"},
		{"init=0x1G,healthy",
		 "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'init=0x1G' (expected init=RESULT)\n"},
		{"close=18446744073709551616", "quillon-vireo: QUILLON_VIREO_SIM: bad value in "
					       "'close=18446744073709551616' (expected close=RESULT)\n"},
		{"open=-2147483649", "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'open=-2147483649' "
				     "(expected open=RESULT)\n"},
		{"ｒｅｆｕｓｅｄ",
		 "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 'ｒｅｆｕｓｅｄ'" + known + "\n"},
		{"control=-１",
		 "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'control=-１' (expected control=RESULT)\n"},
		{"uninit=0\n\x1b[1A", "quillon-vireo: QUILLON_VIREO_SIM: bad value in 'uninit=0\\n\\x1b[1A' "
				      "(expected uninit=RESULT)\n"},
		// Characters that show nothing, or turn or break the line, are
		// named, so that a look-alike of a valid name shows as what it is.
		{"refused\u200b",
		 "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 'refused\\u{200b}'" + known + "\n"},
		{"\u202erefused",
		 "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario '\\u{202e}refused'" + known + "\n"},
		{"re\u00adfused\u2028",
		 "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario 're\\u{ad}fused\\u{2028}'" + known +
			 "\n"},
		{"\ufeffrefused\u2029\U000e0041", "quillon-vireo: QUILLON_VIREO_SIM: unknown scenario "
						  "'\\u{feff}refused\\u{2029}\\u{e0041}'" +
							  known + "\n"},
	};
	for (const bad_setting &c : bad) {
		// describe_args escapes each byte outside printable ASCII, so an invisible character shows
		// in the trace: U+200B appears as \xe2\x80\x8b.
		SCOPED_TRACE("QUILLON_VIREO_SIM=" + describe_args({c.setting}));
		tool_run run = run_tool("vireoboot", {}, vireo_adapter, c.setting);
		EXPECT_EQ(run.out, "");
		// The library's complaint comes first, as it is written during the init, and the program's
		// own message follows once the init has returned.
		EXPECT_EQ(run.err, native_text(c.complaint + setup_failed));
		EXPECT_EQ(run.exit_status, 1);
		EXPECT_EQ(run.calls, std::vector<std::string>{"quillon_plugin_init() = -1"});
	}
}

} // namespace
