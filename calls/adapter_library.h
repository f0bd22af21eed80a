// The programs' adapter library, loaded at the first call rather than
// linked, and checked whole before that call: linux/adapter_library.cpp,
// windows/adapter_dll.cpp.
#ifndef ADAPTER_LIBRARY_H
#define ADAPTER_LIBRARY_H

#include <cstddef>

using adapter_function = void (*)();

// Loads the library named library, on the first call only, and looks up
// each of the count functions named in names into functions. A library
// that cannot be found or loaded, or that lacks one of the functions, ends
// the run before any of its functions is called: one line on standard
// error naming program, the library (and the missing function) and the
// system's reason, and exit status.
void adapter_library_load(const char *program, const char *library, const char *const names[],
			  adapter_function functions[], size_t count, int status);

#endif
