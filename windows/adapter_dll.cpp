// Windows: the programs load their adapter DLL themselves rather than
// through the loader, which searches the current folder before PATH, and
// look up every function they will call before they call the first.
//
// Where the DLL is looked for:
//  - inside quillon-sim (a process of the runner's job), only in the folder
//    of the simulated DLLs that the run's own job names (run_mark.h), so
//    that a program of ours runs on the simulator however it was started
//    (by its name, by a path, from a batch file), with the platform's DLLs
//    anywhere; and only a simulated DLL, which carries its mark. A program
//    that finds no run of its own there (a batch file cleared or changed
//    the job's name) loads no DLL at all;
//  - in a capture's own job, only in the folder of the capture layers that
//    it names;
//  - otherwise in Windows' standard order less the current folder: the
//    program's own folder, the system folder, the Windows folder, then
//    each absolute folder on PATH. A DLL lying in the folder the program
//    was started from (or in a relative PATH entry) is never loaded. A DLL
//    found that cannot be loaded (one for another architecture, say) is
//    passed over for the next, and named when none loads. No variable of
//    the environment changes that.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "console_text.h"
#include "run_mark.h"
#include "system_message.h"

#include "adapter_dll.h"

namespace {

const DWORD max_path = 32768;
wchar_t folders[max_path];
wchar_t candidate[max_path];
wchar_t failed[max_path];
wchar_t loaded[max_path];
char loaded_utf8[4 * max_path];

const char *program_name = "";
int failure_status = 1;

// One line: what, about name, and the system's text for error, its
// inserts filled with subject.
[[noreturn]] void fail(const char *what, const char *name, DWORD error, const wchar_t *subject)
{
	char reason[2048];
	if (!system_message(error, reason, sizeof reason, subject))
		snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
	console_printf(stderr, "%s: %s %s: %s\n", program_name, what, name, reason);
	exit(failure_status);
}

bool absolute(const wchar_t *folder, size_t length)
{
	if (length >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/'))
		return true;
	return length >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
	       (folder[1] == L'\\' || folder[1] == L'/');
}

// The first DLL found that could not be loaded, and why: named when no
// other loads.
DWORD first_error = ERROR_MOD_NOT_FOUND;
bool found_one = false;

// The length of folder (length characters) without its trailing
// separators.
size_t trimmed(const wchar_t *folder, size_t length)
{
	while (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/'))
		length--;
	return length;
}

// Writes folder (length characters, not terminated) and name into
// candidate. Returns false when they do not fit, or folder is empty.
bool candidate_in(const wchar_t *folder, size_t length, const wchar_t *name)
{
	length = trimmed(folder, length);
	const size_t name_length = wcslen(name);
	if (length == 0 || length + 1 + name_length + 1 > max_path)
		return false;
	wmemcpy(candidate, folder, length);
	candidate[length] = L'\\';
	wmemcpy(candidate + length + 1, name, name_length + 1);
	return true;
}

// Loads name from folder (length characters, not terminated), if it is
// there; returns the module, or nullptr.
HMODULE load_from(const wchar_t *folder, size_t length, const wchar_t *name)
{
	if (!candidate_in(folder, length, name))
		return nullptr;
	DWORD attributes = GetFileAttributesW(candidate);
	if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
		return nullptr;
	HMODULE module = LoadLibraryExW(candidate, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
	if (module == nullptr && !found_one) {
		found_one = true;
		first_error = GetLastError();
		wcscpy(failed, candidate);
	}
	return module;
}

// Returns true when the DLL at path carries the simulators' mark: read as
// data, none of its code runs.
bool is_simulated(const wchar_t *path)
{
	HMODULE data =
		LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
	if (data == nullptr)
		return false;
	const bool marked = FindResourceW(data, run_mark_dll, MAKEINTRESOURCEW(10)) != nullptr; // RT_RCDATA
	FreeLibrary(data);
	return marked;
}

[[noreturn]] void refuse(const char *dll, const char *why)
{
	console_printf(stderr, "%s: cannot load %s: %s\n", program_name, dll, why);
	exit(failure_status);
}

// From the folder that the run's own job names (UTF-8): the DLL from that
// folder, or none; inside a run, only a simulated one.
HMODULE load_from_run(const char *dll, const wchar_t *name, const char *run_folder, bool in_run)
{
	const int n = MultiByteToWideChar(CP_UTF8, 0, run_folder, -1, folders, max_path);
	if (n <= 1 || !absolute(folders, static_cast<size_t>(n - 1)))
		refuse(dll, "the run's own job names no folder of DLLs");
	const size_t length = static_cast<size_t>(n - 1);
	if (in_run && (!candidate_in(folders, length, name) ||
		       GetFileAttributesW(candidate) == INVALID_FILE_ATTRIBUTES || !is_simulated(candidate)))
		refuse(dll, "inside quillon-sim, the run's folder holds no simulated DLL of that name");
	HMODULE module = load_from(folders, length, name);
	if (module == nullptr)
		fail("cannot load", dll, first_error, found_one ? failed : name);
	return module;
}

// The folder the search passes over (the capture layer's own), or empty.
const wchar_t *skipped = nullptr;

bool same_folder(const wchar_t *folder, size_t length, const wchar_t *other)
{
	length = trimmed(folder, length);
	const size_t other_length = trimmed(other, wcslen(other));
	return length == other_length && _wcsnicmp(folder, other, length) == 0;
}

HMODULE search_from(const wchar_t *folder, size_t length, const wchar_t *name)
{
	if (skipped != nullptr && same_folder(folder, length, skipped))
		return nullptr;
	return load_from(folder, length, name);
}

// Windows' standard order less the current folder.
HMODULE search_standard(const wchar_t *name)
{
	HMODULE module = nullptr;
	DWORD n = GetModuleFileNameW(nullptr, folders, max_path);
	if (n > 0 && n < max_path) {
		while (n > 0 && folders[n - 1] != L'\\' && folders[n - 1] != L'/')
			n--;
		module = search_from(folders, n, name);
	}
	n = GetSystemDirectoryW(folders, max_path);
	if (module == nullptr && n > 0 && n < max_path)
		module = search_from(folders, n, name);
	n = GetWindowsDirectoryW(folders, max_path);
	if (module == nullptr && n > 0 && n < max_path)
		module = search_from(folders, n, name);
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
			module = search_from(folder, length, name);
		start = end + 1;
	}
	return module;
}

HMODULE load_adapter_dll(const char *dll)
{
	wchar_t name[MAX_PATH];
	if (MultiByteToWideChar(CP_ACP, 0, dll, -1, name, MAX_PATH) == 0)
		fail("cannot load", dll, GetLastError(), nullptr);

	const bool in_run = run_mark_inside() != 0;
	run_own own = {};
	if (run_own_read(&own))
		return load_from_run(dll, name, own.folder, in_run);
	if (in_run)
		refuse(dll,
		       "inside quillon-sim, the run's own job is not found (QUILLON_SIM_RUN_JOB names none "
		       "that this program is in)");

	HMODULE module = search_standard(name);
	if (module == nullptr)
		fail("cannot load", dll, first_error, found_one ? failed : name);
	return module;
}

} // namespace

void adapter_library_load(const char *program, const char *dll, const char *const names[],
			  adapter_function functions[], size_t count, int status)
{
	static bool done;
	if (done)
		return;
	program_name = program;
	failure_status = status;
	// The DLL's own dependencies are not looked for in the current folder
	// either.
	SetDllDirectoryW(L"");
	HMODULE module = load_adapter_dll(dll);
	DWORD n = GetModuleFileNameW(module, loaded, max_path);
	if (n == 0 || n >= max_path)
		MultiByteToWideChar(CP_ACP, 0, dll, -1, loaded, max_path);
	if (WideCharToMultiByte(CP_UTF8, 0, loaded, -1, loaded_utf8, sizeof loaded_utf8, nullptr, nullptr) ==
	    0)
		snprintf(loaded_utf8, sizeof loaded_utf8, "%s", dll);
	for (size_t i = 0; i < count; i++) {
		FARPROC function = GetProcAddress(module, names[i]);
		if (function == nullptr) {
			DWORD error = GetLastError();
			char what[128];
			snprintf(what, sizeof what, "cannot find %s in", names[i]);
			fail(what, loaded_utf8, error, loaded);
		}
		functions[i] = reinterpret_cast<adapter_function>(function);
	}
	done = true;
}

void *adapter_dll_search(const wchar_t *name, const wchar_t *skip, unsigned long *error,
			 const wchar_t **failed_dll)
{
	skipped = skip;
	SetDllDirectoryW(L"");
	HMODULE module = search_standard(name);
	*error = first_error;
	*failed_dll = found_one ? failed : name;
	return module;
}
