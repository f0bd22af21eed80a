// A layer preloaded as the capture layer is that only passes the calls on
// to the next library, found as the capture layer finds them: the least a
// layer that sees the calls costs a run, beside which the capture layer's
// own work (the environment, a line for each call) shows.
#include <dlfcn.h>

#include "quillon.h"
#include "quillon_calls.h"

namespace {

using namespace quillon_calls;

void *next[count];

bool ready()
{
	for (int i = 0; i < count && next[count - 1] == nullptr; i++)
		if ((next[i] = dlsym(RTLD_NEXT, names[i])) == nullptr)
			return false;
	return true;
}

int tape_call(call which, quill_driver *handle, int32_t *status)
{
	return ready() ? reinterpret_cast<tape_function>(next[which])(handle, status) : -1;
}

} // namespace

extern "C" {

QUILLON_EXPORT int quill_driver_open_ex(quill_driver **handle, const char *serial)
{
	return ready() ? reinterpret_cast<open_function>(next[open_ex])(handle, serial) : -1;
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
	return ready() ? reinterpret_cast<close_function>(next[close_driver])(handle) : -1;
}

} // extern "C"
