// Windows: the programs load their adapter DLL at its first call rather
// than when they start, and look for it themselves, in Windows' standard
// order less the current folder: the program's own folder, the system
// folder, the Windows folder, then each absolute folder on PATH. A DLL of
// that name lying in the folder the program was started from (or in a
// relative PATH entry) is never loaded, as it would be by the loader, which
// searches the current folder before PATH.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "system_message.h"

#include "adapter_dll.h"

namespace {

const DWORD max_path = 32768;
wchar_t folders[max_path];
wchar_t candidate[max_path];

const char *program_name = "";
int failure_status = 1;

[[noreturn]] void fail(const char *what, const char *name, DWORD error)
{
	char reason[256];
	if (!system_message(error, reason, sizeof reason))
		snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
	fprintf(stderr, "%s: %s %s: %s\n", program_name, what, name, reason);
	exit(failure_status);
}

bool absolute(const wchar_t *folder, size_t length)
{
	if (length >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/'))
		return true;
	return length >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
	       (folder[1] == L'\\' || folder[1] == L'/');
}

// Loads name from folder (length characters, not terminated), if it is
// there; returns the module, or nullptr with *error set.
HMODULE load_from(const wchar_t *folder, size_t length, const wchar_t *name, DWORD *error)
{
	while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/'))
		length--;
	size_t name_length = wcslen(name);
	if (length == 0 || length + 1 + name_length + 1 > max_path)
		return nullptr;
	wmemcpy(candidate, folder, length);
	candidate[length] = L'\\';
	wmemcpy(candidate + length + 1, name, name_length + 1);
	DWORD attributes = GetFileAttributesW(candidate);
	if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
		return nullptr;
	HMODULE module = LoadLibraryExW(candidate, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
	if (module == nullptr)
		*error = GetLastError();
	return module;
}

HMODULE load_adapter_dll(const char *dll)
{
	wchar_t name[MAX_PATH];
	if (MultiByteToWideChar(CP_ACP, 0, dll, -1, name, MAX_PATH) == 0)
		fail("cannot load", dll, GetLastError());
	DWORD error = ERROR_MOD_NOT_FOUND;
	HMODULE module = nullptr;

	DWORD n = GetModuleFileNameW(nullptr, folders, max_path);
	if (n > 0 && n < max_path) {
		while (n > 0 && folders[n - 1] != L'\\' && folders[n - 1] != L'/')
			n--;
		module = load_from(folders, n, name, &error);
	}
	n = GetSystemDirectoryW(folders, max_path);
	if (module == nullptr && n > 0 && n < max_path)
		module = load_from(folders, n, name, &error);
	n = GetWindowsDirectoryW(folders, max_path);
	if (module == nullptr && n > 0 && n < max_path)
		module = load_from(folders, n, name, &error);
	n = GetEnvironmentVariableW(L"PATH", folders, max_path);
	if (n >= max_path)
		n = 0;
	for (DWORD start = 0; module == nullptr && start < n;) {
		DWORD end = start;
		while (end < n && folders[end] != L';')
			end++;
		const wchar_t *folder = folders + start;
		size_t length = end - start;
		if (length >= 2 && folder[0] == L'"' && folder[length - 1] == L'"') {
			folder++;
			length -= 2;
		}
		if (absolute(folder, length))
			module = load_from(folder, length, name, &error);
		start = end + 1;
	}
	if (module == nullptr)
		fail("cannot load", dll, error);
	return module;
}

} // namespace

adapter_function adapter_dll_function(const char *program, const char *dll, const char *name, int status)
{
	static HMODULE module;
	program_name = program;
	failure_status = status;
	if (module == nullptr) {
		// The DLL's own dependencies are not looked for in the current
		// folder either.
		SetDllDirectoryW(L"");
		module = load_adapter_dll(dll);
	}
	FARPROC function = GetProcAddress(module, name);
	if (function == nullptr) {
		char what[128];
		snprintf(what, sizeof what, "cannot find %s in", name);
		fail(what, dll, GetLastError());
	}
	return reinterpret_cast<adapter_function>(function);
}
