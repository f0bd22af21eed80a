// The capture layer of quillon-sim --capture for the core driver library:
// each call goes on to the platform's own library unchanged, and the
// capture (sim_capture.h) gets a line with what was asked and what came
// back. See quillon-sim(1).
#include "quillon.h"

#include <cstdio>

#include "capture_layer.h"
#include "quillon_calls.h"
#include "sim_capture.h"
#include "sim_record.h"
#include "sim_setting.h"

namespace {

const char library_name[] = "quillon";
const int call_failed = sim_call_failed;

using namespace quillon_calls;

capture_function next[count];
sim_outcome last[count];
int made[count];
void end_run();
capture_layer layer = {library_name, "quillon.dll", "QUILLON_SIM", names, keys, next, last,
		       made,         count,         end_run,       0,     0,    0};

// At the end of the process: the setting that answers as this run did.
void end_run()
{
	capture_end(&layer);
}

// The handle the platform's library gave out, and whether it is open.
quill_driver *opened;
int is_open;

int passed_on(call which, const char *call, const sim_outcome &outcome)
{
	return capture_call(&layer, which, call, outcome);
}

const char *describe(const quill_driver *handle)
{
	return sim_describe_handle(handle, opened, is_open);
}

// A status that reads the same after the call as before shows as
// unchanged: the caller's variable ends the same either way.
int tape_call(call which, quill_driver *handle, int32_t *status)
{
	char call[sim_line_max];
	sim_describe_call(call, sizeof call, names[which], describe(handle),
			  status == nullptr ? "NULL" : "&status");
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int32_t before = status != nullptr ? *status : 0;
	const int result = reinterpret_cast<tape_function>(next[which])(handle, status);
	const int wrote = status != nullptr && *status != before;
	if (passed_on(which, call, {result, 1, wrote, wrote ? *status : 0}) != 0)
		return call_failed;
	return result;
}

} // namespace

extern "C" {

QUILLON_EXPORT int quill_driver_open_ex(quill_driver **handle, const char *serial)
{
	char call[sim_line_max];
	sim_describe_open(call, sizeof call, names[open_ex], handle, serial, 1);
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<open_function>(next[open_ex])(handle, serial);
	if (result == 0 && handle != nullptr) {
		opened = *handle;
		is_open = 1;
	}
	if (passed_on(open_ex, call, {result, 0, 0, 0}) != 0) {
		// The program is told the open failed: the adapter is not left
		// open behind its back.
		if (result == 0 && handle != nullptr) {
			reinterpret_cast<close_function>(next[close_driver])(*handle);
			is_open = 0;
			*handle = nullptr;
		}
		return call_failed;
	}
	return result;
}

QUILLON_EXPORT int quill_tap_get_ver(quill_driver *handle, int32_t *status)
{
	return tape_call(get_ver, handle, status);
}

QUILLON_EXPORT int quill_tap_motor_on(quill_driver *handle, int32_t *status)
{
	return tape_call(motor_on, handle, status);
}

QUILLON_EXPORT int quill_tap_motor_off(quill_driver *handle, int32_t *status)
{
	return tape_call(motor_off, handle, status);
}

QUILLON_EXPORT int quill_driver_close(quill_driver *handle)
{
	char call[sim_line_max];
	sim_describe_call(call, sizeof call, names[close_driver], describe(handle), nullptr);
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<close_function>(next[close_driver])(handle);
	if (handle == opened && is_open)
		is_open = 0;
	if (passed_on(close_driver, call, {result, 0, 0, 0}) != 0)
		return call_failed;
	return result;
}

} // extern "C"
