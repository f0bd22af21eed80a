// The simulated libraries themselves: misuse by a caller must show in the
// call record, because the end-to-end tests rely on it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "quillon-vireo.h"
#include "quillon.h"
#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

// Calls the simulated tape and vireo libraries directly in this process and checks both what a
// call returns and the line it leaves in the call record. The fixture names the record file after
// the running test and points both libraries at it, so their lines share one file in call order.
// Tests make a library's record unwritable, and writable again, by changing its record variable
// between calls. Where the whole text is compared, an extra, absent or reordered line fails the
// test.
class SimulatorTest : public testing::Test {
      protected:
	void SetUp() override
	{
		const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
		record_ = std::string("sim-") + test->name() + ".calls";
		// Lines accumulate in the record, so one left by a run that ended before TearDown would
		// put old lines ahead of the expected ones.
		remove_file(record_);
		enter_simulated_run();
		for (const simulated_library *lib : {&tape_adapter, &vireo_adapter}) {
			// A setting inherited from the environment that started the tests must not carry over
			// into the answers expected here.
			unset_env(lib->setting_var);
			set_env(lib->record_var, record_);
		}
	}

	void TearDown() override { remove_file(record_); }

	// Text mode lets the expected strings use "\n" on Windows too.
	std::string calls() const { return read_file(record_, true); }

	std::string record_;
};

TEST_F(SimulatorTest, TapeAdapterRecordsMisuse)
{
	quill_driver *handle = nullptr;
	quill_driver *second = nullptr;
	// 77 is a marker: if it is still there after a failed call, nothing was written through the
	// pointer.
	int32_t status = 77;

	ASSERT_EQ(quill_driver_open_ex(&handle, nullptr), 0);
	EXPECT_EQ(quill_driver_open_ex(&second, nullptr), -1); // already open
	EXPECT_EQ(second, nullptr);
	EXPECT_EQ(quill_tap_get_ver(handle, nullptr), -1);
	// The address of a local variable serves as a handle the library never gave out. The record
	// tells it apart from a handle that was valid once, which shows as a closed one below.
	EXPECT_EQ(quill_tap_motor_on(reinterpret_cast<quill_driver *>(&status), &status), -1);
	EXPECT_EQ(status, 77);
	EXPECT_EQ(quill_driver_close(handle), 0);
	EXPECT_EQ(quill_tap_motor_off(handle, &status), -1);
	EXPECT_EQ(status, 77);
	EXPECT_EQ(quill_driver_close(handle), -1);
	EXPECT_EQ(quill_driver_close(nullptr), -1);

	// Pointers are recorded by kind and not by address, which keeps the text the same from run to
	// run: the open into second also reads "&handle".
	EXPECT_EQ(calls(), "quill_driver_open_ex(&handle, NULL) = 0\n"
			   "quill_driver_open_ex(&handle, NULL) = -1\n"
			   "quill_tap_get_ver(handle, NULL) = -1, status unchanged\n"
			   "quill_tap_motor_on(<unknown handle>, &status) = -1, status unchanged\n"
			   "quill_driver_close(handle) = 0\n"
			   "quill_tap_motor_off(<closed handle>, &status) = -1, status unchanged\n"
			   "quill_driver_close(<closed handle>) = -1\n"
			   "quill_driver_close(NULL) = -1\n");
}

TEST_F(SimulatorTest, TapeAdapterAnswersToItsSerialNumber)
{
	quill_driver *handle = nullptr;

	EXPECT_EQ(quill_driver_open_ex(&handle, "OTHER"), -1);
	EXPECT_EQ(quill_driver_open_ex(nullptr, nullptr), -1);
	ASSERT_EQ(quill_driver_open_ex(&handle, "SIM00001"), 0);
	EXPECT_EQ(quill_driver_close(handle), 0);
	// The serial number shows only as non-NULL, so the result alone separates the refused "OTHER"
	// from the accepted "SIM00001".
	EXPECT_EQ(calls(), "quill_driver_open_ex(&handle, non-NULL) = -1\n"
			   "quill_driver_open_ex(NULL, NULL) = -1\n"
			   "quill_driver_open_ex(&handle, non-NULL) = 0\n"
			   "quill_driver_close(handle) = 0\n");
}

TEST_F(SimulatorTest, UnwritableRecordFailsTheOpen)
{
	quill_driver *handle = nullptr;

	// Opening a file does not create its folder, so no line can be written here.
	set_env(tape_adapter.record_var, "no-such-folder/calls.txt");
	EXPECT_EQ(quill_driver_open_ex(&handle, nullptr), -1);
	EXPECT_EQ(handle, nullptr);

	// The failed open left nothing open behind.
	set_env(tape_adapter.record_var, record_);
	// A second open is refused while one is held, so 0 here proves the point.
	ASSERT_EQ(quill_driver_open_ex(&handle, nullptr), 0);
	EXPECT_EQ(quill_driver_close(handle), 0);

	quillon_plugin_driver *adapter = nullptr;
	set_env(vireo_adapter.record_var, "no-such-folder/calls.txt");
	EXPECT_EQ(quillon_plugin_init(), -1);
	set_env(vireo_adapter.record_var, record_);
	// The record is writable again, so this refusal comes from the failed init and not from the
	// record.
	EXPECT_EQ(quillon_plugin_driver_open(&adapter, nullptr), -1); // never initialised
}

// A call whose record line cannot be written fails, writes no status and
// changes nothing: once the record can be written again, the adapter is
// where it was.
TEST_F(SimulatorTest, CallWithoutRecordHasNoEffect)
{
	const std::string unwritable = "no-such-folder/calls.txt";
	quill_driver *handle = nullptr;
	int32_t status = 77;

	ASSERT_EQ(quill_driver_open_ex(&handle, nullptr), 0);
	set_env(tape_adapter.record_var, unwritable);
	EXPECT_EQ(quill_tap_get_ver(handle, &status), -1);
	EXPECT_EQ(quill_tap_motor_on(handle, &status), -1);
	EXPECT_EQ(status, 77);
	EXPECT_EQ(quill_driver_close(handle), -1);
	set_env(tape_adapter.record_var, record_);
	// The tape requests return 1 on success, while open and close return 0. Success here also
	// shows that the failed close above left the handle open.
	EXPECT_EQ(quill_tap_get_ver(handle, &status), 1);
	EXPECT_EQ(status, 1);
	EXPECT_EQ(quill_driver_close(handle), 0);

	quillon_plugin_driver *adapter = nullptr;
	ASSERT_EQ(quillon_plugin_init(), 0);
	set_env(vireo_adapter.record_var, unwritable);
	EXPECT_EQ(quillon_plugin_driver_open(&adapter, nullptr), -1);
	EXPECT_EQ(adapter, nullptr);
	set_env(vireo_adapter.record_var, record_);
	ASSERT_EQ(quillon_plugin_driver_open(&adapter, nullptr), 0);
	set_env(vireo_adapter.record_var, unwritable);
	EXPECT_EQ(vireo_plugin_control_msg(adapter, 4), -1);
	EXPECT_EQ(quillon_plugin_driver_close(adapter), -1);
	EXPECT_EQ(quillon_plugin_uninit(), -1);
	set_env(vireo_adapter.record_var, record_);
	// A repeated close or uninit returns -1, so 0 from both shows that the failed attempts above
	// had not taken effect.
	EXPECT_EQ(quillon_plugin_driver_close(adapter), 0);
	EXPECT_EQ(quillon_plugin_uninit(), 0);

	// The seven calls made while the record was unwritable, three to the tape library and four to
	// the vireo one, have no line here.
	EXPECT_EQ(calls(), "quill_driver_open_ex(&handle, NULL) = 0\n"
			   "quill_tap_get_ver(handle, &status) = 1, status 1\n"
			   "quill_driver_close(handle) = 0\n"
			   "quillon_plugin_init() = 0\n"
			   "quillon_plugin_driver_open(&handle, NULL) = 0\n"
			   "quillon_plugin_driver_close(handle) = 0\n"
			   "quillon_plugin_uninit() = 0\n");
}

TEST_F(SimulatorTest, VireoAdapterRecordsMisuse)
{
	quillon_plugin_driver *handle = nullptr;

	quillon_plugin_driver *second = nullptr;

	EXPECT_EQ(quillon_plugin_driver_open(&handle, nullptr), -1); // before init
	ASSERT_EQ(quillon_plugin_init(), 0);
	EXPECT_EQ(quillon_plugin_driver_open(nullptr, nullptr), -1);
	EXPECT_EQ(quillon_plugin_driver_open(&handle, "OTHER"), -1);
	EXPECT_EQ(handle, nullptr);
	ASSERT_EQ(quillon_plugin_driver_open(&handle, "SIM00001"), 0);
	EXPECT_EQ(quillon_plugin_driver_open(&second, nullptr), -1); // already open
	EXPECT_EQ(second, nullptr);
	EXPECT_EQ(vireo_plugin_control_msg(handle, 3), -1); // only the bootloader request is known
	EXPECT_EQ(vireo_plugin_control_msg(nullptr, 4), -1);
	EXPECT_EQ(quillon_plugin_driver_close(handle), 0);
	// The library is still initialised at this point, so it is the closed handle that is refused.
	EXPECT_EQ(vireo_plugin_control_msg(handle, 4), -1);
	EXPECT_EQ(quillon_plugin_driver_close(handle), -1);
	EXPECT_EQ(quillon_plugin_uninit(), 0);
	EXPECT_EQ(quillon_plugin_uninit(), -1);

	EXPECT_EQ(calls(), "quillon_plugin_driver_open(&handle, NULL) = -1\n"
			   "quillon_plugin_init() = 0\n"
			   "quillon_plugin_driver_open(NULL, NULL) = -1\n"
			   "quillon_plugin_driver_open(&handle, non-NULL) = -1\n"
			   "quillon_plugin_driver_open(&handle, non-NULL) = 0\n"
			   "quillon_plugin_driver_open(&handle, NULL) = -1\n"
			   "vireo_plugin_control_msg(handle, 3) = -1\n"
			   "vireo_plugin_control_msg(NULL, 4) = -1\n"
			   "quillon_plugin_driver_close(handle) = 0\n"
			   "vireo_plugin_control_msg(<closed handle>, 4) = -1\n"
			   "quillon_plugin_driver_close(<closed handle>) = -1\n"
			   "quillon_plugin_uninit() = 0\n"
			   "quillon_plugin_uninit() = -1\n");
}

// Each record line closes the file it opened: thousands of calls in one
// process stay within a low limit of open files.
TEST_F(SimulatorTest, RecordKeepsNoFileOpen)
{
	const int calls_made = 3000;
	quill_driver *handle = nullptr;
	int32_t status = 0;
#ifndef _WIN32
	rlimit saved = {};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	rlimit low = saved;
	// Only the soft limit is lowered; with the hard limit kept, the process may raise it again
	// without privileges. One file left open per call would use up 64 long before 3000 calls.
	low.rlim_cur = 64;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
#endif
	ASSERT_EQ(quill_driver_open_ex(&handle, nullptr), 0);
	int failed = 0;
	// Adds 1 for each result other than 1. A call that cannot open its record returns -1, so
	// running out of files shows up in this count, reported once after the loop.
	for (int i = 0; i < calls_made; i++)
		failed += quill_tap_get_ver(handle, &status) != 1;
	EXPECT_EQ(quill_driver_close(handle), 0);
#ifndef _WIN32
	setrlimit(RLIMIT_NOFILE, &saved);
#endif
	EXPECT_EQ(failed, 0);
	// The 3000 version requests plus the open and the close make 3002 lines.
	EXPECT_EQ(split_lines(calls()).size(), static_cast<size_t>(calls_made) + 2);
}

} // namespace
