// vireoboot on Windows: the functions of quillon-vireo.dll, all looked up
// before the first is called (windows/adapter_dll.cpp), so that the DLL is
// never taken from the current folder and a DLL that lacks one is refused
// before any call reaches it.
#include "quillon-vireo.h"

#include "adapter_dll.h"
#include "quillon_vireo_calls.h"

namespace {

using namespace quillon_vireo_calls;

adapter_function functions[count];

template <typename Function> Function find(call which)
{
	adapter_dll_load("vireoboot", "quillon-vireo.dll", names, functions, count, 1);
	return reinterpret_cast<Function>(functions[which]);
}

} // namespace

int quillon_plugin_init(void)
{
	return find<plain_function>(init)();
}

int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	return find<open_function>(open_driver)(handle, serial);
}

int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	return find<control_function>(control)(handle, request);
}

int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	return find<close_function>(close_driver)(handle);
}

int quillon_plugin_uninit(void)
{
	return find<plain_function>(uninit)();
}
