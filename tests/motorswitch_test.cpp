// motorswitch end to end: the built program against the simulated tape
// adapter, checked byte for byte on its output, its exit status and the
// calls that reached the library.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

// Runs motorswitch as a child process through run_tool and compares the results with text built
// from the constants here. Three of the tests hold tables of motor_case rows that go through
// check; the others run their own loops. A row's setting scripts the simulated library, and its
// answers decide the program's messages, exit status and call record. For a valid command the
// expected sequence is announcement, open, version check, motor request and close; a failure cuts
// it short, but a driver that was opened is still closed.
const std::string banner = "\nmotorswitch v1.00 - Commodore 1530/1531 tape control\n"
			   "Switches the cassette drive motor through the Arrowreel tape adapter.\n\n";

const std::string usage = "Usage: motorswitch <command>\n"
			  "\n"
			  "Available commands:\n\n"
			  "  on : Turn tape drive motor on\n"
			  "  off: Turn tape drive motor off\n"
			  "\n"
			  "Examples:\n"
			  "  motorswitch on\n"
			  "  motorswitch off\n";

// Expected even when the open fails, so this line tells that the command was accepted, not that
// the motor turned.
const std::string turning_on = "* Turning tape motor on.\n";
const std::string turning_off = "* Turning tape motor off.\n";
// Expected when get_ver returns 1 but its status is neither version 1 nor a negative set-up error:
// 0, 2 and 255 all end here.
const std::string wrong_version = "\nError [get_ver]: Wrong tape firmware version.\n";

// The record shows the word handle in place of a pointer value, so its lines can be compared as
// fixed text.
const std::string open_ok = "quill_driver_open_ex(&handle, NULL) = 0";
const std::string open_failed = "quill_driver_open_ex(&handle, NULL) = -1";
const std::string close_ok = "quill_driver_close(handle) = 0";

// The record line of a tape call; status nullptr means it wrote none.
std::string tape(const char *call, int result, const char *status)
{
	// The status is passed as text so that nullptr can stand for a call that left it alone. Result
	// 1 and status "8" for quill_tap_motor_on give "quill_tap_motor_on(handle, &status) = 1,
	// status 8".
	return std::string(call) + "(handle, &status) = " + std::to_string(result) +
	       (status != nullptr ? std::string(", status ") + status : std::string(", status unchanged"));
}

std::string get_ver(int result, const char *status)
{
	return tape("quill_tap_get_ver", result, status);
}
// A successful request is result 1 with status 8; off answers with 9, and neither command accepts
// the code of the other.
std::string motor_on(int result, const char *status)
{
	return tape("quill_tap_motor_on", result, status);
}
std::string motor_off(int result, const char *status)
{
	return tape("quill_tap_motor_off", result, status);
}

// Repeats a text of several characters, which the std::string fill constructor cannot do: nineteen
// copies of a four-character escape make 76 characters. Zero times gives an empty string.
std::string repeat(const std::string &text, size_t times)
{
	std::string out;
	for (size_t i = 0; i < times; i++)
		out += text;
	return out;
}

// One run and all that is expected of it. The tables fill it by position, so a field added,
// removed or moved must be matched in the rows of three tests.
struct motor_case {
	const char *name;
	std::vector<std::string> args;
	// Value for QUILLON_SIM: items separated by commas, each a scenario name such as no-play or an
	// exact outcome such as motor_on=1:251.
	std::string setting;
	std::string printed; // between the banner and the closing empty line
	bool fails;
	// The whole record in order, so an extra, missing or swapped call fails the case.
	std::vector<std::string> calls;
};

// Runs one case and compares output, errors, exit status and calls. These are EXPECT checks, so
// one mismatch does not hide the others, and the loop in the calling test goes on to its next
// case.
void check(const motor_case &c)
{
	// A failure is reported from inside this shared function, so the trace is what tells which
	// table row it belongs to.
	SCOPED_TRACE(std::string(c.name) + " args " + describe_args(c.args) + " QUILLON_SIM=" + c.setting);
	tool_run run = run_tool("motorswitch", c.args, tape_adapter, c.setting);
	// The output is expected to end with an empty line on success and failure alike, so it is
	// added here and not in the rows.
	EXPECT_EQ(run.out, native_text(banner + c.printed + "\n"));
	// The program's own error messages are expected on stdout; a case whose library complains on
	// stderr cannot go through this function.
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.exit_status, c.fails ? failed_exit_status() : 0);
	EXPECT_EQ(run.calls, c.calls);
}

// Only a single argument that equals on or off exactly may reach the library. Any other count,
// letter case, prefix, longer word or look-alike gets the usage text, a failing exit status and an
// empty call record.
TEST(Motorswitch, CommandLine)
{
	const std::vector<std::string> no_calls;
	const motor_case cases[] = {
		{"on", {"on"}, "", turning_on, false, {open_ok, get_ver(1, "1"), motor_on(1, "8"), close_ok}},
		{"off",
		 {"off"},
		 "",
		 turning_off,
		 false,
		 {open_ok, get_ver(1, "1"), motor_off(1, "9"), close_ok}},
		{"no argument", {}, "", usage, true, no_calls},
		{"two commands", {"on", "off"}, "", usage, true, no_calls},
		{"command twice", {"on", "on"}, "", usage, true, no_calls},
		{"upper case", {"ON"}, "", usage, true, no_calls},
		{"mixed case", {"Off"}, "", usage, true, no_calls},
		{"prefix", {"o"}, "", usage, true, no_calls},
		{"longer word", {"onn"}, "", usage, true, no_calls},
		{"trailing space", {"on "}, "", usage, true, no_calls},
		{"empty word", {""}, "", usage, true, no_calls},
		{"help switch", {"--help"}, "", usage, true, no_calls},
		// Look-alikes that the ANSI code page's "best fit" would turn into
		// commands on Windows.
		{"full-width on", {"ｏｎ"}, "", usage, true, no_calls},
		{"full-width off", {"ｏｆｆ"}, "", usage, true, no_calls},
		{"accented on", {"ŏń"}, "", usage, true, no_calls},
		{"superscript n", {"oⁿ"}, "", usage, true, no_calls},
		{"accented off", {"ōff"}, "", usage, true, no_calls},
	};
	for (const motor_case &c : cases)
		check(c);
}

// Makes the library calls fail one after another and checks where the program stops. A failed open
// ends the run without a close, since there is no handle. After a good open each path ends in one
// close, and a failed version check keeps the motor request from being made.
TEST(Motorswitch, FailingLibraryCalls)
{
	// The version check stops at a result other than 1 and ignores the status: get_ver=-7:1 prints
	// only -7. The motor request is judged on both values: motor_on=2:251 prints 2 and then the
	// PLAY message. The status from the version call is still there at the motor call, so
	// motor_on=0:none prints 0 and then 1, the version left behind. A close that returns -1
	// changes neither the output nor the exit status.
	const motor_case cases[] = {
		{"adapter missing",
		 {"on"},
		 "no-adapter",
		 turning_on + "\nDriver error.\n",
		 true,
		 {open_failed}},
		{"open fails with a positive value",
		 {"off"},
		 "open=3",
		 turning_off + "\nDriver error.\n",
		 true,
		 {"quill_driver_open_ex(&handle, NULL) = 3"}},
		{"version call fails",
		 {"on"},
		 "get_ver=0:none",
		 turning_on + "\nReturned error [get_ver]: 0\n",
		 true,
		 {open_ok, get_ver(0, nullptr), close_ok}},
		{"version call fails, status ignored",
		 {"on"},
		 "get_ver=-7:1",
		 turning_on + "\nReturned error [get_ver]: -7\n",
		 true,
		 {open_ok, get_ver(-7, "1"), close_ok}},
		{"no tape support",
		 {"on"},
		 "no-tape-support",
		 turning_on + "\nReturned error [get_ver]: No tape support. Update Arrowdisk firmware.\n",
		 true,
		 {open_ok, get_ver(1, "-100"), close_ok}},
		{"adapter not initialised",
		 {"off"},
		 "not-initialized",
		 turning_off + "\nReturned error [get_ver]: Arrowdisk not correctly initialized.\n"
			       "Disconnect Arrowdisk from USB and reconnect.\n",
		 true,
		 {open_ok, get_ver(1, "-101"), close_ok}},
		{"tape adapter not detected",
		 {"on"},
		 "tape-not-detected",
		 turning_on + "\nReturned error [get_ver]: Arrowreel not detected at Arrowdisk start.\n"
			      "Disconnect Arrowdisk from USB and reconnect.\n",
		 true,
		 {open_ok, get_ver(1, "-102"), close_ok}},
		{"unknown set-up error",
		 {"on"},
		 "get_ver=1:-5",
		 turning_on + "\nReturned error [get_ver]: -5\n",
		 true,
		 {open_ok, get_ver(1, "-5"), close_ok}},
		{"wrong firmware",
		 {"on"},
		 "wrong-firmware",
		 turning_on + wrong_version,
		 true,
		 {open_ok, get_ver(1, "2"), close_ok}},
		{"firmware version 0",
		 {"off"},
		 "get_ver=1:0",
		 turning_off + wrong_version,
		 true,
		 {open_ok, get_ver(1, "0"), close_ok}},
		{"version that is a device code",
		 {"on"},
		 "get_ver=1:255",
		 turning_on + wrong_version,
		 true,
		 {open_ok, get_ver(1, "255"), close_ok}},
		{"version call writes no status",
		 {"on"},
		 "get_ver=1:none",
		 turning_on + wrong_version,
		 true,
		 {open_ok, get_ver(1, nullptr), close_ok}},
		{"PLAY not pressed",
		 {"on"},
		 "no-play",
		 turning_on + "\nReturned error [motor_on]: Tape drive not on <PLAY>.\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_on(1, "251"), close_ok}},
		{"tape adapter unplugged",
		 {"off"},
		 "unplugged",
		 turning_off + "\nReturned error [motor_off]: Arrowreel device was disconnected.\n"
			       "Please disconnect and reconnect Arrowdisk to continue.\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_off(1, "254"), close_ok}},
		{"general device error",
		 {"on"},
		 "device-error",
		 turning_on + "\nReturned error [motor_on]: General error.\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_on(1, "255"), close_ok}},
		{"off answered with the status of on",
		 {"off"},
		 "motor_off=1:8",
		 turning_off + "\nReturned error [motor_off]: 8\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_off(1, "8"), close_ok}},
		{"on answered with the status of off",
		 {"on"},
		 "motor_on=1:9",
		 turning_on + "\nReturned error [motor_on]: 9\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_on(1, "9"), close_ok}},
		{"motor call fails, version left in status",
		 {"on"},
		 "motor_on=0:none",
		 turning_on + "\nReturned error [motor_on]: 0\n\nReturned error [motor_on]: 1\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_on(0, nullptr), close_ok}},
		{"motor call fails, status fine",
		 {"off"},
		 "motor_off=-1:9",
		 turning_off + "\nReturned error [motor_off]: -1\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_off(-1, "9"), close_ok}},
		{"motor call and status both wrong",
		 {"on"},
		 "motor_on=2:251",
		 turning_on + "\nReturned error [motor_on]: 2\n\nReturned error [motor_on]: Tape drive not "
			      "on <PLAY>.\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_on(2, "251"), close_ok}},
		{"failing close is not read",
		 {"on"},
		 "close=-1",
		 turning_on,
		 false,
		 {open_ok, get_ver(1, "1"), motor_on(1, "8"), "quill_driver_close(handle) = -1"}},
	};
	for (const motor_case &c : cases)
		check(c);
}

// Items apply from left to right: a later one overrides an earlier one,
// whatever their kinds, and "healthy" resets all before it.
TEST(Motorswitch, SettingIsReadLeftToRight)
{
	const std::vector<std::string> healthy_on = {open_ok, get_ver(1, "1"), motor_on(1, "8"), close_ok};
	const std::string no_play = turning_on + "\nReturned error [motor_on]: Tape drive not on <PLAY>.\n";
	// The motor call itself returns 1 here; the fault is carried by status 251 alone.
	const std::vector<std::string> no_play_on = {open_ok, get_ver(1, "1"), motor_on(1, "251"), close_ok};
	// In "no-play,motor_on=1:8" the scenario sets status 251 and the later item puts back 8, so
	// the run succeeds. "motor_on=0:none,no-play" goes the other way: the scenario must replace
	// the result as well as the status, giving 1 and 251 with no trace of the 0.
	const motor_case cases[] = {
		{"exact outcome after a scenario",
		 {"on"},
		 "no-play,motor_on=1:8",
		 turning_on,
		 false,
		 healthy_on},
		{"scenario after an exact outcome",
		 {"on"},
		 "motor_on=0:none,no-play",
		 no_play,
		 true,
		 no_play_on},
		{"scenario after an outcome of another call",
		 {"on"},
		 "get_ver=1:1,no-play",
		 no_play,
		 true,
		 no_play_on},
		{"healthy after a scenario", {"on"}, "no-play,healthy", turning_on, false, healthy_on},
		{"healthy after a failed open", {"on"}, "no-adapter,healthy", turning_on, false, healthy_on},
		{"healthy after exact outcomes",
		 {"on"},
		 "open=3,get_ver=1:2,close=-1,healthy",
		 turning_on,
		 false,
		 healthy_on},
		{"scenario after healthy", {"on"}, "healthy,no-play", no_play, true, no_play_on},
		{"later scenario of the same call",
		 {"off"},
		 "no-play,unplugged",
		 turning_off + "\nReturned error [motor_off]: Arrowreel device was disconnected.\n"
			       "Please disconnect and reconnect Arrowdisk to continue.\n",
		 true,
		 {open_ok, get_ver(1, "1"), motor_off(1, "254"), close_ok}},
		{"later outcome of the same call", {"on"}, "open=3,open=0", turning_on, false, healthy_on},
		// Empty items are passed over, wherever they stand.
		{"empty item at the end", {"on"}, "no-play,", no_play, true, no_play_on},
		{"empty item at the start", {"on"}, ",no-play", no_play, true, no_play_on},
		{"empty items between", {"on"}, "healthy,,,no-play", no_play, true, no_play_on},
		{"nothing but a comma", {"on"}, ",", turning_on, false, healthy_on},
	};
	for (const motor_case &c : cases)
		check(c);
}

// The explanation of a status value, as the motor request prints it.
TEST(Motorswitch, StatusReport)
{
	// A status and the text expected after the error prefix. The text carries its own line ends
	// because some explanations take two lines.
	struct report_case {
		int32_t status;
		std::string report;
	};
	// Covers the two explained ranges and the values just outside them: 245 and 256 around 246 to
	// 255, -99 and -103 around -102 to -100. Outside the ranges the plain number is expected, so a
	// status cut to its low byte would show up: 507 is 0x1FB, and its low byte 0xFB is 251, which
	// would print the PLAY message.
	const report_case cases[] = {
		{245, "245\n"},
		{246, "Wrong tape firmware version.\n"},
		{247, "External break.\n"},
		{248, "usbRecvByte failed.\n"},
		{249, "usbSendByte failed.\n"},
		{250, "Write interrupted by <STOP>.\n"},
		{251, "Tape drive not on <PLAY>.\n"},
		{252, "Tape drive not on <RECORD>.\n"},
		{253, "Device not configured for tape operations.\n"},
		{254, "Arrowreel device was disconnected.\nPlease disconnect and reconnect Arrowdisk to "
		      "continue.\n"},
		{255, "General error.\n"},
		{256, "256\n"},
		{0x1FB, "507\n"}, // 251 in its low byte
		{-5, "-5\n"},     // 251 in its low byte, and negative
		{-1, "-1\n"},     // all bits set, as 255 is in one byte
		{-99, "-99\n"},
		{-100, "No tape support. Update Arrowdisk firmware.\n"},
		{-101,
		 "Arrowdisk not correctly initialized.\nDisconnect Arrowdisk from USB and reconnect.\n"},
		{-102, "Arrowreel not detected at Arrowdisk start.\nDisconnect Arrowdisk from USB and "
		       "reconnect.\n"},
		{-103, "-103\n"},
		{-10, "-10\n"},
		{0, "0\n"},
		{1, "1\n"},
		{8, "8\n"},
		{9, "9\n"},
		{INT32_MIN, "-2147483648\n"},
		{INT32_MAX, "2147483647\n"},
	};
	for (const report_case &c : cases) {
		// 8 is what "on" expects, so it is reported after "off".
		const bool off = c.status == 8;
		const std::string value = std::to_string(c.status);
		// The result stays 1, so the status alone is reported. Status 251 gives motor_on=1:251 and
		// 8 gives motor_off=1:8; 9 can go to on, which does not accept it.
		const std::string setting = std::string(off ? "motor_off=1:" : "motor_on=1:") + value;
		SCOPED_TRACE("status " + value);
		tool_run run = run_tool("motorswitch", {off ? "off" : "on"}, tape_adapter, setting);
		const std::string prefix = off ? turning_off + "\nReturned error [motor_off]: "
					       : turning_on + "\nReturned error [motor_on]: ";
		EXPECT_EQ(run.out, native_text(banner + prefix + c.report + "\n"));
		EXPECT_EQ(run.exit_status, failed_exit_status());
	}
}

// A setting the library cannot read makes the open return -1. The program then prints its usual
// driver error on stdout, the reason appears on stderr, and no further call is made.
TEST(Motorswitch, BadLibrarySettingFailsTheOpen)
{
	struct bad_setting {
		std::string setting;
		std::string complaint;
	};
	// Ends each unknown scenario message, so a name added to the library's list must be added here
	// too.
	const std::string known = " (expected healthy, no-adapter, no-tape-support, not-initialized, "
				  "tape-not-detected, wrong-firmware, no-play, unplugged or device-error)";
	// Items with an equals sign are read as call outcomes, others as scenarios, and spaces are not
	// trimmed. Numbers must fit 32 signed bits: 2147483648 is one too many, and 4294967296 cut to
	// 32 bits would pass for 0, a good open. A long item keeps 78 bytes from the front, three dots
	// and 79 from the end, 160 in all: get_ver= takes 8, leaving 70 nines in front. Escapes count
	// at their written length and are not split, so 19 of four characters fit in 78 and a
	// twentieth does not.
	const bad_setting cases[] = {
		{"no-such-thing", "quillon: QUILLON_SIM: unknown scenario 'no-such-thing'" + known + "\n"},
		{"No-Play", "quillon: QUILLON_SIM: unknown scenario 'No-Play'" + known + "\n"},
		{"no-play, healthy", "quillon: QUILLON_SIM: unknown scenario ' healthy'" + known + "\n"},
		{"speed=3",
		 "quillon: QUILLON_SIM: unknown call in 'speed=3' (expected open, get_ver, motor_on, "
		 "motor_off or close)\n"},
		{"=1", "quillon: QUILLON_SIM: unknown call in '=1' (expected open, get_ver, motor_on, "
		       "motor_off or close)\n"},
		{"get_ver=1", "quillon: QUILLON_SIM: bad value in 'get_ver=1' (expected "
			      "get_ver=RESULT:STATUS or RESULT:none)\n"},
		{"motor_on=1:8:9", "quillon: QUILLON_SIM: bad value in 'motor_on=1:8:9' (expected "
				   "motor_on=RESULT:STATUS or RESULT:none)\n"},
		{"motor_off=x:9", "quillon: QUILLON_SIM: bad value in 'motor_off=x:9' (expected "
				  "motor_off=RESULT:STATUS or RESULT:none)\n"},
		{"get_ver=1:2147483648", "quillon: QUILLON_SIM: bad value in 'get_ver=1:2147483648' "
					 "(expected get_ver=RESULT:STATUS or RESULT:none)\n"},
		{"open=", "quillon: QUILLON_SIM: bad value in 'open=' (expected open=RESULT)\n"},
		{"no-play,close=0x",
		 "quillon: QUILLON_SIM: bad value in 'close=0x' (expected close=RESULT)\n"},
		// A bad item before good ones is quoted exactly, and stops the reading.
		{"open=1x,no-play", "quillon: QUILLON_SIM: bad value in 'open=1x' (expected open=RESULT)\n"},
		{"get_ver=1:1F,healthy", "quillon: QUILLON_SIM: bad value in 'get_ver=1:1F' (expected "
					 "get_ver=RESULT:STATUS or RESULT:none)\n"},
		{"bootloader,healthy", "quillon: QUILLON_SIM: unknown scenario 'bootloader'" + known + "\n"},
		// Past 32 bits, and past 64 bits (where a wrapped value would be 1).
		{"open=4294967296",
		 "quillon: QUILLON_SIM: bad value in 'open=4294967296' (expected open=RESULT)\n"},
		{"open=18446744073709551617",
		 "quillon: QUILLON_SIM: bad value in 'open=18446744073709551617' (expected open=RESULT)\n"},
		{"close=0x10000000000000001",
		 "quillon: QUILLON_SIM: bad value in 'close=0x10000000000000001' (expected close=RESULT)\n"},
		{"open=++1", "quillon: QUILLON_SIM: bad value in 'open=++1' (expected open=RESULT)\n"},
		{"open=0x-1", "quillon: QUILLON_SIM: bad value in 'open=0x-1' (expected open=RESULT)\n"},
		// Look-alikes are not the names and numbers they resemble.
		{"ｎｏ-play", "quillon: QUILLON_SIM: unknown scenario 'ｎｏ-play'" + known + "\n"},
		{"motor_on=1:８", "quillon: QUILLON_SIM: bad value in 'motor_on=1:８' (expected "
				  "motor_on=RESULT:STATUS or RESULT:none)\n"},
		// A complaint is one printable line, however long or odd the item.
		{"no-play\nhealthy",
		 "quillon: QUILLON_SIM: unknown scenario 'no-play\\nhealthy'" + known + "\n"},
		{"\x1b[2J\t\r\x7f",
		 "quillon: QUILLON_SIM: unknown scenario '\\x1b[2J\\t\\r\\x7f'" + known + "\n"},
		{"next\xc2\x85line",
		 "quillon: QUILLON_SIM: unknown scenario 'next\\xc2\\x85line'" + known + "\n"},
		// 160 bytes are shown whole; one more, and the middle gives way.
		{"get_ver=" + std::string(152, '9'),
		 "quillon: QUILLON_SIM: bad value in 'get_ver=" + std::string(152, '9') +
			 "' (expected get_ver=RESULT:STATUS or RESULT:none)\n"},
		{"get_ver=" + std::string(153, '9'),
		 "quillon: QUILLON_SIM: bad value in 'get_ver=" + std::string(70, '9') + "..." +
			 std::string(79, '9') + "' (expected get_ver=RESULT:STATUS or RESULT:none)\n"},
		{"get_ver=" + std::string(500, '9'),
		 "quillon: QUILLON_SIM: bad value in 'get_ver=" + std::string(70, '9') + "..." +
			 std::string(79, '9') + "' (expected get_ver=RESULT:STATUS or RESULT:none)\n"},
		{std::string(100, '\x1b') + "ü" + std::string(100, '\x1b'),
		 "quillon: QUILLON_SIM: unknown scenario '" + repeat("\\x1b", 19) + "..." +
			 repeat("\\x1b", 19) + "'" + known + "\n"},
		{"speed=" + std::string(300, 's'),
		 "quillon: QUILLON_SIM: unknown call in 'speed=" + std::string(72, 's') + "..." +
			 std::string(79, 's') + "' (expected open, get_ver, motor_on, motor_off or close)\n"},
		// The first and last characters of each UTF-8 length are shown as
		// they are: U+0080 (a control, escaped), U+00A0, U+07FF, U+0800,
		// U+FFFF, U+10000, U+10FFFF.
		{"\xc2\x80\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
		 "quillon: QUILLON_SIM: unknown scenario "
		 "'\\xc2\\x80\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf'" +
			 known + "\n"},
#ifndef _WIN32
		// Bytes that are not UTF-8 (an environment on Windows holds none).
		{"no-\xff\xc3(play\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82",
		 "quillon: QUILLON_SIM: unknown scenario "
		 "'no-\\xff\\xc3(play\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xe2\\x82'" +
			 known + "\n"},
		// Overlong forms of each length, and lead bytes past U+10FFFF.
		{"\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf\xf5\x80\x80\x80",
		 "quillon: QUILLON_SIM: unknown scenario "
		 "'\\xc1\\xbf\\xe0\\x9f\\xbf\\xf0\\x8f\\xbf\\xbf\\xf5\\x80\\x80\\x80'" +
			 known + "\n"},
#endif
	};
	// This loop does not use check, which requires an empty stderr.
	for (const bad_setting &c : cases) {
		SCOPED_TRACE("QUILLON_SIM=" + describe_args({c.setting}));
		tool_run run = run_tool("motorswitch", {"on"}, tape_adapter, c.setting);
		EXPECT_EQ(run.out, native_text(banner + turning_on + "\nDriver error.\n\n"));
		EXPECT_EQ(run.err, native_text(c.complaint));
		EXPECT_EQ(run.exit_status, failed_exit_status());
		// The failed open is the only call, as there is no handle to close.
		EXPECT_EQ(run.calls, std::vector<std::string>{open_failed});
	}
}

// Numbers: an optional sign, decimal (leading zeros too) or 0x hexadecimal
// in either case, the whole signed 32-bit range.
TEST(Motorswitch, ReadsNumbers)
{
	struct number_case {
		std::string setting;
		std::string report; // after "Returned error [motor_on]: "
	};
	const std::string play = "Tape drive not on <PLAY>.\n";
	// The number is read back from the program's report, so each status differs from 8, which
	// would print no error. 0XfB is 15 * 16 + 11 = 251 and gives the PLAY message. The result part
	// is tested too: +1 and 0x1 must count as 1, or an extra error line for the result would
	// appear.
	const number_case cases[] = {
		{"motor_on=1:0xfe", "Arrowreel device was disconnected.\n"
				    "Please disconnect and reconnect Arrowdisk to continue.\n"},
		{"motor_on=1:0XfB", play},
		{"motor_on=+1:+251", play},
		{"motor_on=0x1:010", "10\n"}, // not octal: 010 would be 8, the status that means success
		{"motor_on=1:0xa", "10\n"},   // the lowest hexadecimal digit in either case
		{"motor_on=1:0XA", "10\n"},
		{"motor_on=1:2147483647", "2147483647\n"},
		{"motor_on=1:-0x80000000", "-2147483648\n"},
		{"motor_on=1:-0", "0\n"},
	};
	for (const number_case &c : cases) {
		SCOPED_TRACE("QUILLON_SIM=" + c.setting);
		tool_run run = run_tool("motorswitch", {"on"}, tape_adapter, c.setting);
		EXPECT_EQ(run.out, native_text(banner + turning_on +
					       "\nReturned error [motor_on]: " + c.report + "\n"));
		EXPECT_EQ(run.exit_status, failed_exit_status());
	}

	// Covers numbers in the version call and the lowest 32-bit value in decimal. 0x1:0x1 must read
	// as 1 and 1, or the run would stop before the motor request.
	tool_run run =
		run_tool("motorswitch", {"on"}, tape_adapter, "get_ver=0x1:0x1,motor_on=-2147483648:0xFB");
	// Two reports, result first and status second, as both motor values are wrong; 0xFB is 251.
	EXPECT_EQ(run.out, native_text(banner + turning_on +
				       "\nReturned error [motor_on]: -2147483648\n"
				       "\nReturned error [motor_on]: Tape drive not on <PLAY>.\n\n"));
	EXPECT_EQ(run.exit_status, failed_exit_status());
}

} // namespace
