// The capture layer of quillon-sim --capture for the vireo plug-in: each
// call goes on to the platform's own library unchanged, and the capture
// (sim_capture.h) gets a line with what was asked and what came back. See
// quillon-sim(1).
#include "quillon-vireo.h"

#include <cstdio>

#include "capture_layer.h"
#include "quillon_vireo_calls.h"
#include "sim_capture.h"
#include "sim_record.h"
#include "sim_setting.h"

namespace {

const char library_name[] = "quillon-vireo";
const int call_failed = sim_call_failed;

using namespace quillon_vireo_calls;

capture_function next[count];
sim_outcome last[count];
int made[count];
void end_run();
capture_layer layer = {library_name,
		       "quillon-vireo.dll",
		       "QUILLON_VIREO_SIM",
		       names,
		       keys,
		       next,
		       last,
		       made,
		       count,
		       end_run,
		       0,
		       0,
		       0};

// At the end of the process: the setting that answers as this run did.
void end_run()
{
	capture_end(&layer);
}

// The handle the platform's library gave out, and whether it is open.
quillon_plugin_driver *opened;
int is_open;

int passed_on(call which, const char *call, int result)
{
	return capture_call(&layer, which, call, {result, 0, 0, 0});
}

// How the record shows a call without arguments: "NAME()".
const char *plain_call(call which)
{
	static char text[sim_line_max];
	sim_describe_call(text, sizeof text, names[which], "", nullptr);
	return text;
}

const char *describe(const quillon_plugin_driver *handle)
{
	return sim_describe_handle(handle, opened, is_open);
}

} // namespace

extern "C" {

QUILLON_VIREO_EXPORT int quillon_plugin_init(void)
{
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<plain_function>(next[init])();
	if (passed_on(init, plain_call(init), result) != 0) {
		// The program is told the init failed, and does not undo it.
		if (result == 0)
			reinterpret_cast<plain_function>(next[uninit])();
		return call_failed;
	}
	return result;
}

QUILLON_VIREO_EXPORT int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	char call[sim_line_max];
	sim_describe_open(call, sizeof call, names[open_driver], handle, serial, 1);
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<open_function>(next[open_driver])(handle, serial);
	if (result == 0 && handle != nullptr) {
		opened = *handle;
		is_open = 1;
	}
	if (passed_on(open_driver, call, result) != 0) {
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

QUILLON_VIREO_EXPORT int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	char call[sim_line_max];
	sim_describe_number_call(call, sizeof call, names[control], describe(handle), request);
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<control_function>(next[control])(handle, request);
	return passed_on(control, call, result) != 0 ? call_failed : result;
}

QUILLON_VIREO_EXPORT int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	char call[sim_line_max];
	sim_describe_call(call, sizeof call, names[close_driver], describe(handle), nullptr);
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<close_function>(next[close_driver])(handle);
	if (handle == opened && is_open)
		is_open = 0;
	return passed_on(close_driver, call, result) != 0 ? call_failed : result;
}

QUILLON_VIREO_EXPORT int quillon_plugin_uninit(void)
{
	if (capture_ready(&layer) != 0)
		return call_failed;
	const int result = reinterpret_cast<plain_function>(next[uninit])();
	return passed_on(uninit, plain_call(uninit), result) != 0 ? call_failed : result;
}

} // extern "C"
