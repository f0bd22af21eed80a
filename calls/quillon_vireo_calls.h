// The calls of the vireo plug-in, declared in quillon-vireo.h, as a table
// for the code that finds them at run time rather than linking them (the
// programs' loader, the capture layers, the tests): each call's
// name, its key in the simulator's setting, and a pointer of its type.
// tests/CMakeLists.txt reads the names from here.
#ifndef QUILLON_VIREO_CALLS_H
#define QUILLON_VIREO_CALLS_H

#include "quillon-vireo.h"

namespace quillon_vireo_calls {

enum call { init, open_driver, control, close_driver, uninit, count };

const char *const names[count] = {
	"quillon_plugin_init",         "quillon_plugin_driver_open", "vireo_plugin_control_msg",
	"quillon_plugin_driver_close", "quillon_plugin_uninit",
};

// The keys of QUILLON_VIREO_SIM for each call.
const char *const keys[count] = {"init", "open", "control", "close", "uninit"};

using plain_function = decltype(&quillon_plugin_init);
using open_function = decltype(&quillon_plugin_driver_open);
using control_function = decltype(&vireo_plugin_control_msg);
using close_function = decltype(&quillon_plugin_driver_close);

} // namespace quillon_vireo_calls

#endif
