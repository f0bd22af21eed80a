// motorswitch on Windows: the functions of quillon.dll, each found at its
// first call (windows/adapter_dll.cpp), so that the DLL is never taken from
// the current folder.
#include "quillon.h"

#include "adapter_dll.h"

namespace {

using open_function = int (*)(quill_driver **, const char *);
using tape_function = int (*)(quill_driver *, int32_t *);
using close_function = int (*)(quill_driver *);

open_function open_ex;
tape_function get_ver;
tape_function motor_on;
tape_function motor_off;
close_function close_driver;

template <typename Function> Function find(Function *slot, const char *name)
{
	return adapter_dll_slot(slot, "motorswitch", "quillon.dll", name, -1);
}

} // namespace

int quill_driver_open_ex(quill_driver **handle, const char *serial)
{
	return find(&open_ex, "quill_driver_open_ex")(handle, serial);
}

int quill_tap_get_ver(quill_driver *handle, int32_t *status)
{
	return find(&get_ver, "quill_tap_get_ver")(handle, status);
}

int quill_tap_motor_on(quill_driver *handle, int32_t *status)
{
	return find(&motor_on, "quill_tap_motor_on")(handle, status);
}

int quill_tap_motor_off(quill_driver *handle, int32_t *status)
{
	return find(&motor_off, "quill_tap_motor_off")(handle, status);
}

int quill_driver_close(quill_driver *handle)
{
	return find(&close_driver, "quill_driver_close")(handle);
}
