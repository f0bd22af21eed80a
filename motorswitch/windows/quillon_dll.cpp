// motorswitch on Windows: the functions of quillon.dll, all looked up
// before the first is called (windows/adapter_dll.cpp), so that the DLL is
// never taken from the current folder and a DLL that lacks one is refused
// before any call reaches it.
#include "quillon.h"

#include "adapter_dll.h"
#include "quillon_calls.h"

namespace {

using namespace quillon_calls;

adapter_function functions[count];

template <typename Function> Function find(call which)
{
	adapter_dll_load("motorswitch", "quillon.dll", names, functions, count, -1);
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
