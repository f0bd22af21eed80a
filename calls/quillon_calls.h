// The calls of the core driver library, declared in quillon.h, as a
// table for the code that finds them at run time rather than linking
// them (the programs' loader, the capture layers, the tests): each
// call's name, its key in the simulator's setting, and a pointer of its
// type. tests/CMakeLists.txt reads the names from here.
#ifndef QUILLON_CALLS_H
#define QUILLON_CALLS_H

#include "quillon.h"

namespace quillon_calls {

enum call { open_ex, get_ver, motor_on, motor_off, close_driver, count };

const char *const names[count] = {
	"quill_driver_open_ex", "quill_tap_get_ver",  "quill_tap_motor_on",
	"quill_tap_motor_off",  "quill_driver_close",
};

// The keys of QUILLON_SIM for each call.
const char *const keys[count] = {"open", "get_ver", "motor_on", "motor_off", "close"};

using open_function = decltype(&quill_driver_open_ex);
using tape_function = decltype(&quill_tap_get_ver);
using close_function = decltype(&quill_driver_close);

} // namespace quillon_calls

#endif
