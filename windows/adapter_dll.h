// Windows: the adapter DLL's functions, found at their first call.
#ifndef WINDOWS_ADAPTER_DLL_H
#define WINDOWS_ADAPTER_DLL_H

using adapter_function = void (*)();

// Returns the DLL's function name, loading the DLL (never from the current
// folder) on the first call. A DLL or function that cannot be found ends
// the run: one line on standard error naming program, the DLL and the
// system's reason, and exit status.
adapter_function adapter_dll_function(const char *program, const char *dll, const char *name, int status);

// Returns *slot, which holds the DLL's function name once it was found.
template <typename Function>
Function adapter_dll_slot(Function *slot, const char *program, const char *dll, const char *name, int status)
{
	if (*slot == nullptr)
		*slot = reinterpret_cast<Function>(adapter_dll_function(program, dll, name, status));
	return *slot;
}

#endif
