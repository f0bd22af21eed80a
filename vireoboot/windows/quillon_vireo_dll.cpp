// vireoboot on Windows: the functions of quillon-vireo.dll, each found at
// its first call (windows/adapter_dll.cpp), so that the DLL is never taken
// from the current folder.
#include "quillon-vireo.h"

#include "adapter_dll.h"

namespace {

using plain_function = int (*)();
using open_function = int (*)(quillon_plugin_driver **, const char *);
using control_function = int (*)(quillon_plugin_driver *, int);
using close_function = int (*)(quillon_plugin_driver *);

plain_function init;
open_function open_driver;
control_function control_msg;
close_function close_driver;
plain_function uninit;

template <typename Function> Function find(Function *slot, const char *name)
{
	return adapter_dll_slot(slot, "vireoboot", "quillon-vireo.dll", name, 1);
}

} // namespace

int quillon_plugin_init(void)
{
	return find(&init, "quillon_plugin_init")();
}

int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	return find(&open_driver, "quillon_plugin_driver_open")(handle, serial);
}

int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	return find(&control_msg, "vireo_plugin_control_msg")(handle, request);
}

int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	return find(&close_driver, "quillon_plugin_driver_close")(handle);
}

int quillon_plugin_uninit(void)
{
	return find(&uninit, "quillon_plugin_uninit")();
}
