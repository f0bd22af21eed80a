// Windows: the adapter DLL's search (adapter_library.h loads it through it).
#ifndef WINDOWS_ADAPTER_DLL_H
#define WINDOWS_ADAPTER_DLL_H

#include "adapter_library.h"

// Loads the DLL named name from Windows' standard order less the current
// folder, as a program does outside quillon-sim, passing over the folder
// skip (nullptr: none), where the capture layer stands in for the DLL.
// Returns the module (an HMODULE), or nullptr: *error is then the
// system's error, and *failed_dll the path of the first DLL found that
// could not be loaded, or name when none was found.
void *adapter_dll_search(const wchar_t *name, const wchar_t *skip, unsigned long *error,
			 const wchar_t **failed_dll);

#endif
