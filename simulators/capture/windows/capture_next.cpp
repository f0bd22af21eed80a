// Windows: the capture layer is the DLL that the programs load from the
// runner's capture\ folder; it loads the platform's DLL of the same name
// by Windows' standard order less the current folder, passing over its own
// folder (windows/adapter_dll.cpp).
#include "capture_layer.h"

#include <cstdlib>
#include <cwchar>

#include <windows.h>

#include "adapter_dll.h"
#include "sim_quote.h"
#include "system_message.h"

namespace {

wchar_t own_folder[32768];
char shown[4 * 32768];

const char *utf8(const wchar_t *text)
{
	if (WideCharToMultiByte(CP_UTF8, 0, text, -1, shown, sizeof shown, nullptr, nullptr) == 0)
		shown[0] = '\0';
	return shown;
}

// Set by Ctrl-C or Ctrl-Break. The handler is put in place at the first
// call, after the program's own, so that it comes first, and passes the
// event on.
volatile LONG interrupted;

BOOL WINAPI note_interrupt(DWORD event)
{
	if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
		InterlockedExchange(&interrupted, 1);
	return FALSE;
}

} // namespace

void capture_at_exit(capture_layer *layer)
{
	atexit(layer->end_run);
}

int capture_interrupted()
{
	return InterlockedCompareExchange(&interrupted, 0, 0) != 0;
}

int capture_find_next(const char *library, const char *dll, const char *const names[],
		      capture_function functions[], size_t count)
{
	SetConsoleCtrlHandler(note_interrupt, TRUE);
	HMODULE self = nullptr;
	DWORD n = 0;
	if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
				       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
			       reinterpret_cast<LPCWSTR>(&capture_find_next), &self))
		n = GetModuleFileNameW(self, own_folder, 32768);
	if (n == 0 || n >= 32768) {
		sim_complain(library, "cannot find the capture layer's own folder");
		return -1;
	}
	while (n > 0 && own_folder[n - 1] != L'\\' && own_folder[n - 1] != L'/')
		n--;
	own_folder[n] = L'\0';

	wchar_t name[MAX_PATH];
	if (MultiByteToWideChar(CP_ACP, 0, dll, -1, name, MAX_PATH) == 0)
		return -1;
	unsigned long error = 0;
	const wchar_t *failed = nullptr;
	HMODULE platform = static_cast<HMODULE>(adapter_dll_search(name, own_folder, &error, &failed));
	char reason[2048];
	if (platform == nullptr) {
		if (!system_message(error, reason, sizeof reason, failed))
			snprintf(reason, sizeof reason, "error %lu", error);
		sim_complain(library, "cannot load the platform's %s: %s", utf8(failed), reason);
		return -1;
	}
	for (size_t i = 0; i < count; i++) {
		FARPROC found = GetProcAddress(platform, names[i]);
		if (found == nullptr) {
			error = GetLastError();
			GetModuleFileNameW(platform, own_folder, 32768);
			if (!system_message(error, reason, sizeof reason, own_folder))
				snprintf(reason, sizeof reason, "error %lu", error);
			sim_complain(library, "cannot find %s in the platform's %s: %s", names[i],
				     utf8(own_folder), reason);
			return -1;
		}
		functions[i] = reinterpret_cast<capture_function>(found);
	}
	return 0;
}
