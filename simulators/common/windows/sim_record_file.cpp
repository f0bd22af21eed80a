// A file opened with FILE_APPEND_DATA (and not FILE_WRITE_DATA) takes each
// write at its end. The C run time's append mode is not enough: it moves to
// the end and then writes, and another process's line can land in between.
// Wine, and some network file systems, do the same for FILE_APPEND_DATA, so
// the appends also take turns on a lock (see below).
#include "sim_record_file.h"

#include <cstdio>

#include <windows.h>

const char sim_record_line_end[] = "\r\n";

namespace {

wchar_t wide_path[32768];

// Writes the system's text for error, as UTF-8 without the closing full
// stop and line end, to reason.
void describe(DWORD error, char *reason, size_t reason_size)
{
	wchar_t text[256];
	DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
				     error, 0, text, 256, nullptr);
	while (units > 0 && (text[units - 1] == L'\r' || text[units - 1] == L'\n' ||
			     text[units - 1] == L' ' || text[units - 1] == L'.'))
		units--;
	int bytes = units == 0 ? 0
			       : WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), reason,
						     static_cast<int>(reason_size - 1), nullptr, nullptr);
	if (bytes <= 0) {
		snprintf(reason, reason_size, "system error %lu", static_cast<unsigned long>(error));
		return;
	}
	reason[bytes] = '\0';
}

int fail(DWORD error, char *reason, size_t reason_size)
{
	describe(error, reason, reason_size);
	return -1;
}

} // namespace

int sim_record_append(const char *path, const char *line, size_t len, char *reason, size_t reason_size)
{
	if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide_path, 32768) == 0)
		return fail(GetLastError(), reason, reason_size);
	// Read access only so that the file can be locked.
	HANDLE file = CreateFileW(wide_path, FILE_APPEND_DATA | FILE_READ_DATA,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return fail(GetLastError(), reason, reason_size);

	// The lock is on one byte far beyond any real end of file, so that it
	// keeps no reader from the file. Where the file cannot be locked (a
	// device), the write goes ahead alone.
	OVERLAPPED turn = {};
	turn.OffsetHigh = 0x40000000;
	const BOOL locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);

	// A local file system takes a write whole or fails it.
	DWORD written = 0;
	DWORD error = 0;
	if (!WriteFile(file, line, static_cast<DWORD>(len), &written, nullptr))
		error = GetLastError();
	else if (written != len)
		error = ERROR_DISK_FULL;
	if (locked)
		UnlockFileEx(file, 0, 1, 0, &turn);
	if (!CloseHandle(file) && error == 0)
		error = GetLastError();
	if (error != 0)
		return fail(error, reason, reason_size);
	return 0;
}
