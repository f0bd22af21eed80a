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

// Loads the DLL named name from Windows' standard order less the current
// folder, as a program does outside quillon-sim, passing over the folder
// skip (nullptr: none), where the capture layer stands in for the DLL.
// Returns the module (an HMODULE), or nullptr: *error is then the
// system's error, and *failed_dll the path of the first DLL found that
// could not be loaded, or name when none was found.
void *adapter_dll_search(const wchar_t *name, const wchar_t *skip, unsigned long *error,
			 const wchar_t **failed_dll);

#endif
