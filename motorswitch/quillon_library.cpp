// motorswitch: the functions of its adapter library (libquillon.so.1,
// quillon.dll), all looked up before the first is called
// (calls/adapter_library.h), so that a library that lacks one is refused
// before any call reaches it, and a missing one is named in one line.
#include "quillon.h"

#include "adapter_library.h"
#include "quillon_calls.h"

namespace {

#ifdef _WIN32
const char library[] = "quillon.dll";
#else
const char library[] = "libquillon.so.1";
#endif

using namespace quillon_calls;

adapter_function functions[count];

template <typename Function> Function find(call which)
{
	adapter_library_load("motorswitch", library, names, functions, count, -1);
	return reinterpret_cast<Function>(functions[which]);
}

} // namespace

int quill_driver_open_ex(quill_driver **handle, const char *serial)
{
	return find<open_function>(open_ex)(handle, serial);
}

int quill_tap_get_ver(quill_driver *handle, int32_t *status)
{
	return find<tape_function>(get_ver)(handle, status);
}

int quill_tap_motor_on(quill_driver *handle, int32_t *status)
{
	return find<tape_function>(motor_on)(handle, status);
}

int quill_tap_motor_off(quill_driver *handle, int32_t *status)
{
	return find<tape_function>(motor_off)(handle, status);
}

int quill_driver_close(quill_driver *handle)
{
	return find<close_function>(close_driver)(handle);
}
