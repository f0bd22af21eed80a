#include "sim_process.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "system_message.h"

namespace {

wchar_t wide[32768];
char name[4 * MAX_PATH];

bool widen(const char *path)
{
	return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 32768) != 0;
}

} // namespace

unsigned long sim_process_id()
{
	return GetCurrentProcessId();
}

const char *sim_program_name()
{
	DWORD n = GetModuleFileNameW(nullptr, wide, 32768);
	if (n == 0 || n >= 32768)
		return "?";
	const wchar_t *start = wide + n;
	while (start > wide && start[-1] != L'\\' && start[-1] != L'/')
		start--;
	if (n >= 4 && _wcsicmp(wide + n - 4, L".exe") == 0)
		wide[n - 4] = L'\0';
	if (WideCharToMultiByte(CP_UTF8, 0, start, -1, name, sizeof name, nullptr, nullptr) == 0)
		return "?";
	return name;
}

long sim_read_file(const char *path, char *buffer, size_t size, char *reason, size_t reason_size)
{
	if (!widen(path)) {
		system_reason(GetLastError(), reason, reason_size);
		return -1;
	}
	HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
				  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		system_reason(GetLastError(), reason, reason_size);
		return -1;
	}
	size_t done = 0;
	while (done < size) {
		DWORD n = 0;
		if (!ReadFile(file, buffer + done, static_cast<DWORD>(size - done), &n, nullptr)) {
			system_reason(GetLastError(), reason, reason_size);
			CloseHandle(file);
			return -1;
		}
		if (n == 0)
			break;
		done += n;
	}
	CloseHandle(file);
	return static_cast<long>(done);
}

int sim_claim_run(const char *path, const char *library, char *reason, size_t reason_size)
{
	if (!widen(path)) {
		system_reason(GetLastError(), reason, reason_size);
		return -1;
	}
	HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
				  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		system_reason(GetLastError(), reason, reason_size);
		return -1;
	}
	OVERLAPPED turn = {};
	turn.OffsetHigh = 0x40000000;
	DWORD error = 0;
	sim_claims claims = sim_claims_of(library);
	if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) {
		error = GetLastError();
	} else {
		DWORD n = 0;
		char buffer[4096];
		while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
			sim_claims_read(&claims, buffer, n);
		DWORD written = 0;
		LARGE_INTEGER end = {};
		if (!SetFilePointerEx(file, end, nullptr, FILE_END) ||
		    !WriteFile(file, claims.line, static_cast<DWORD>(claims.line_len), &written, nullptr))
			error = GetLastError();
		else if (written != static_cast<DWORD>(claims.line_len))
			error = ERROR_DISK_FULL;
		UnlockFileEx(file, 0, 1, 0, &turn);
	}
	if (!CloseHandle(file) && error == 0)
		error = GetLastError();
	if (error != 0) {
		system_reason(error, reason, reason_size);
		return -1;
	}
	return claims.count;
}
