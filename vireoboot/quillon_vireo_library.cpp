// vireoboot: the functions of its adapter library (libquillon-vireo.so.1,
// quillon-vireo.dll), all looked up before the first is called
// (calls/adapter_library.h), so that a library that lacks one is refused
// before any call reaches it, and a missing one is named in one line.
#include "quillon-vireo.h"

#include "adapter_library.h"
#include "quillon_vireo_calls.h"

namespace {

#ifdef _WIN32
const char library[] = "quillon-vireo.dll";
#else
const char library[] = "libquillon-vireo.so.1";
#endif

using namespace quillon_vireo_calls;

adapter_function functions[count];

template <typename Function> Function find(call which)
{
	adapter_library_load("vireoboot", library, names, functions, count, 1);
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
