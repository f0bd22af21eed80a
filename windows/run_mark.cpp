// A run is marked by membership of the runner's job, which the programs
// of the run inherit; its own job names its files (run_mark.h).
#include "run_mark.h"

#include <cstring>
#include <cwchar>

namespace {

const DWORD name_room = 128;
// Each text's room: a path of 32767 characters, in UTF-8.
const size_t text_room = 4 * 32768;
const DWORD mapping_size = 3 * text_room;

// Whether the calling process belongs to the job of that name.
bool in_job(const wchar_t *name)
{
	HANDLE job = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, name);
	BOOL inside = FALSE;
	if (job == nullptr)
		return false;
	if (!IsProcessInJob(GetCurrentProcess(), job, &inside))
		inside = FALSE;
	CloseHandle(job);
	return inside != FALSE;
}

} // namespace

int run_mark_inside()
{
	return in_job(run_mark_job) ? 1 : 0;
}

int run_own_read(run_own *own)
{
	wchar_t name[name_room];
	const DWORD n = GetEnvironmentVariableW(run_own_var, name, name_room - 8);
	const size_t prefix = wcslen(run_own_job);
	if (n <= prefix || n >= name_room - 8 || wcsncmp(name, run_own_job, prefix) != 0 || !in_job(name))
		return 0;
	wcscat(name, run_own_suffix);
	HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
	if (mapping == nullptr)
		return 0;
	const char *view =
		static_cast<const char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, mapping_size));
	CloseHandle(mapping);
	if (view == nullptr)
		return 0;
	const char *texts[3] = {};
	const char *at = view;
	for (const char *&text : texts) {
		const size_t length = strnlen(at, text_room);
		if (length == text_room)
			return 0;
		text = at;
		at += length + 1;
	}
	*own = {texts[0], texts[1], texts[2]};
	return 1;
}

HANDLE run_own_write(const wchar_t *job_name, const run_own &own)
{
	wchar_t name[name_room];
	if (wcslen(job_name) + wcslen(run_own_suffix) >= name_room) {
		SetLastError(ERROR_FILENAME_EXCED_RANGE);
		return nullptr;
	}
	wcscpy(name, job_name);
	wcscat(name, run_own_suffix);
	const char *const texts[] = {own.folder, own.capture, own.claims};
	for (const char *text : texts) {
		if (strlen(text) >= text_room) {
			SetLastError(ERROR_FILENAME_EXCED_RANGE);
			return nullptr;
		}
	}
	HANDLE mapping =
		CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, mapping_size, name);
	if (mapping != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
		CloseHandle(mapping);
		SetLastError(ERROR_ALREADY_EXISTS);
		return nullptr;
	}
	char *view = mapping != nullptr
			     ? static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, mapping_size))
			     : nullptr;
	if (view == nullptr) {
		const DWORD error = GetLastError();
		if (mapping != nullptr)
			CloseHandle(mapping);
		SetLastError(error);
		return nullptr;
	}
	char *at = view;
	for (const char *text : texts) {
		const size_t length = strlen(text);
		memcpy(at, text, length + 1);
		at += length + 1;
	}
	UnmapViewOfFile(view);
	return mapping;
}
