// Windows: the adapter DLL, loaded and checked whole before its first call.
#ifndef WINDOWS_ADAPTER_DLL_H
#define WINDOWS_ADAPTER_DLL_H

#include <cstddef>

using adapter_function = void (*)();

// Loads the DLL named dll, on the first call only, and looks up each of
// the count functions named in names into functions. A DLL that cannot be
// found or loaded, or that lacks one of the functions, ends the run before
// any of its functions is called: one line on standard error naming
// program, the DLL (and the missing function) and the system's reason,
// and exit status.
void adapter_dll_load(const char *program, const char *dll, const char *const names[],
		      adapter_function functions[], size_t count, int status);

#endif
