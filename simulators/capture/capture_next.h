// The platform's own functions that a capture layer passes each call on
// to: the next definition after the layer's own (linux/), or those of the
// platform's DLL, found as the programs find it outside quillon-sim
// (windows/).
#ifndef CAPTURE_NEXT_H
#define CAPTURE_NEXT_H

#include <cstddef>

using capture_function = void (*)();

// Finds each of the count functions named in names into functions, once.
// Returns 0, or -1 after one line on standard error, led by library,
// naming the platform's library (dll, on Windows) and what is missing.
int capture_find_next(const char *library, const char *dll, const char *const names[],
		      capture_function functions[], size_t count);

#endif
