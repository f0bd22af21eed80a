// A file opened with FILE_APPEND_DATA (and not FILE_WRITE_DATA) takes each
// write at its end. The C run time's append mode is not enough: it moves to
// the end and then writes, and another process's line can land in between.
// Wine, and some network file systems, do the same for FILE_APPEND_DATA, so
// the appends also take turns on a lock (see below).
#include "sim_record_file.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "sim_record.h"
#include "system_message.h"

namespace {

wchar_t wide_path[32768 + 8];

int fail(DWORD error, char *reason, size_t reason_size)
{
	system_reason(error, reason, reason_size);
	return -1;
}

// Converts path to wide_path; a path too long for the plain form is made
// full and given the \\?\ form, which takes paths of any length whatever
// the system's settings. Returns false when it cannot be converted.
bool wide_file_name(const char *path)
{
	static wchar_t given[32768];
	if (MultiByteToWideChar(CP_UTF8, 0, path, -1, given, 32768) == 0)
		return false;
	if (wcslen(given) < MAX_PATH - 12 || wcsncmp(given, L"\\\\?\\", 4) == 0) {
		wcscpy(wide_path, given);
		return true;
	}
	// The full path has no / and no . or .. parts, which the \\?\ form
	// would not take.
	wchar_t *full = wide_path + 8;
	const DWORD room = static_cast<DWORD>(sizeof wide_path / sizeof wide_path[0] - 8);
	DWORD n = GetFullPathNameW(given, room, full, nullptr);
	if (n == 0 || n >= room)
		return false;
	if (full[0] == L'\\' && full[1] == L'\\') {
		// \\server\share\... becomes \\?\UNC\server\share\...
		wmemmove(wide_path + 8, full + 2, n - 1);
		wmemcpy(wide_path, L"\\\\?\\UNC\\", 8);
	} else {
		wmemmove(wide_path + 4, full, n + 1);
		wmemcpy(wide_path, L"\\\\?\\", 4);
	}
	return true;
}

// Returns true for a name of the Windows pipe file system.
bool named_pipe(const wchar_t *name)
{
	return (wcsncmp(name, L"\\\\.\\", 4) == 0 || wcsncmp(name, L"\\\\?\\", 4) == 0) &&
	       _wcsnicmp(name + 4, L"pipe\\", 5) == 0;
}

// Cuts the record back to length, through a handle that may write.
void cut_back(LARGE_INTEGER length)
{
	HANDLE file =
		CreateFileW(wide_path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
			    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return;
	if (SetFilePointerEx(file, length, nullptr, FILE_BEGIN))
		SetEndOfFile(file);
	CloseHandle(file);
}

} // namespace

int sim_record_append(const char *path, const char *text, size_t text_len, char *reason, size_t reason_size)
{
	// The line and its end go in one write.
	char line[sim_run_line_max + 2];
	if (text_len > sim_run_line_max) {
		snprintf(reason, reason_size, "the line is too long");
		return -1;
	}
	memcpy(line, text, text_len);
	memcpy(line + text_len, "\r\n", 2);
	const size_t len = text_len + 2;
	if (!wide_file_name(path))
		return fail(GetLastError(), reason, reason_size);
	// Read access only so that the file can be locked.
	HANDLE file = CreateFileW(wide_path, FILE_APPEND_DATA | FILE_READ_DATA,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return fail(GetLastError(), reason, reason_size);
	// A pipe by a file name is a FIFO of the Unix file system under Wine,
	// which takes every line whether anybody reads it or not; it is
	// refused, as Linux refuses one that nobody reads. A named pipe of
	// Windows (\\.\pipe\...) has a server that took the connection.
	const DWORD type = GetFileType(file);
	if (type == FILE_TYPE_PIPE && !named_pipe(wide_path)) {
		CloseHandle(file);
		snprintf(reason, reason_size, "a FIFO, whose reader cannot be told from here");
		return -1;
	}

	// The lock is on one byte far beyond any real end of file, so that it
	// keeps no reader from the file. Where the file cannot be locked (a
	// device), the write goes ahead alone.
	OVERLAPPED turn = {};
	turn.OffsetHigh = 0x40000000;
	const BOOL locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
	LARGE_INTEGER start = {};
	const bool on_disk = type == FILE_TYPE_DISK && GetFileSizeEx(file, &start);

	// A short write (a full volume, a quota) tells no reason; the next one
	// does, or says that nothing more fits.
	DWORD error = 0;
	size_t done = 0;
	while (done < len && error == 0) {
		DWORD written = 0;
		if (!WriteFile(file, line + done, static_cast<DWORD>(len - done), &written, nullptr))
			error = GetLastError();
		else if (written == 0)
			error = ERROR_DISK_FULL;
		done += written;
	}
	// A piece of a line is cut off again, so that the record holds whole
	// lines only: under the lock no other writer of the record has
	// appended since. (What is not a file on disk cannot be taken back.)
	if (error != 0 && done > 0 && on_disk && locked)
		cut_back(start);
	if (locked)
		UnlockFileEx(file, 0, 1, 0, &turn);
	if (!CloseHandle(file) && error == 0)
		error = GetLastError();
	if (error != 0)
		return fail(error, reason, reason_size);
	return 0;
}
