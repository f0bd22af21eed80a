#include "sim_process.h"

#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cwchar>

#include <windows.h>

#include "command_line.h"
#include "system_message.h"

namespace {

wchar_t wide[32768];
char name[4 * MAX_PATH];

// Invalid UTF-8 fails instead of being replaced, which could name another file. Callers read
// GetLastError straight after a failure.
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
	// A path that does not fit is cut and n is then the buffer's size, hence the test for 32768.
	DWORD n = GetModuleFileNameW(nullptr, wide, 32768);
	if (n == 0 || n >= 32768)
		return "?";
	const wchar_t *start = wide + n;
	while (start > wide && start[-1] != L'\\' && start[-1] != L'/')
		start--;
	// The extension is cut off in any case of letters, after start was found: C:\bin\Tool.EXE
	// gives "Tool".
	if (n >= 4 && _wcsicmp(wide + n - 4, L".exe") == 0)
		wide[n - 4] = L'\0';
	if (WideCharToMultiByte(CP_UTF8, 0, start, -1, name, sizeof name, nullptr, nullptr) == 0)
		return "?";
	return name;
}

namespace {

// A command line holds at most 32767 UTF-16 units, each at most three
// bytes of UTF-8, and every argument takes at least one unit.
const int max_units = 32767;
// Arguments are parted by at least one blank, so 32767 units hold at most 16384 of them.
// argument_text has one more byte for each, for its terminator.
const int max_arguments = max_units / 2 + 1;
char argument_text[max_units * 3 + max_arguments];
const char *arguments[max_arguments];
wchar_t word[max_units + 1];

} // namespace

// The command line is split at the first call only; later calls return the same array. The
// program's own name is left out, so the first entry is the first real argument.
const char *const *sim_program_arguments(int *count)
{
	static int taken = -1;
	if (taken < 0) {
		taken = 0;
		size_t used = 0;
		const wchar_t *p = command_line_skip_blanks(command_line_skip_program(GetCommandLineW()));
		while (*p != L'\0' && taken < max_arguments) {
			p = command_line_skip_blanks(command_line_word(p, word, max_units + 1));
			const int bytes = WideCharToMultiByte(CP_UTF8, 0, word, -1, argument_text + used,
							      static_cast<int>(sizeof argument_text - used),
							      nullptr, nullptr);
			// The list ends at an argument that cannot be converted; those before it are kept.
			if (bytes <= 0)
				break;
			arguments[taken++] = argument_text + used;
			used += static_cast<size_t>(bytes);
		}
	}
	*count = taken;
	return arguments;
}

namespace {

// Where a read or write of a file begins.
OVERLAPPED place_at(long long offset)
{
	OVERLAPPED at = {};
	at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xffffffffU);
	at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
	return at;
}

// The state file's lock: a byte far past its end, so that its lines stay
// readable and writable to the holder.
OVERLAPPED lock_place()
{
	return place_at(0x4000000000000000LL);
}

} // namespace

sim_file sim_file_open(const char *path, char *reason, size_t reason_size)
{
	if (!widen(path)) {
		system_reason(GetLastError(), reason, reason_size);
		return sim_no_file;
	}
	HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
				  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		system_reason(GetLastError(), reason, reason_size);
		return sim_no_file;
	}
	return static_cast<sim_file>(reinterpret_cast<intptr_t>(file));
}

long sim_file_read_at(sim_file file, long long offset, char *buffer, size_t size, char *reason,
		      size_t reason_size)
{
	OVERLAPPED at = place_at(offset);
	DWORD n = 0;
	HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
	if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &n, &at)) {
		const DWORD error = GetLastError();
		if (error == ERROR_HANDLE_EOF)
			return 0;
		system_reason(error, reason, reason_size);
		return -1;
	}
	return static_cast<long>(n);
}

void sim_file_close(sim_file file)
{
	CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(file)));
}

sim_file sim_state_open(const char *path, char *reason, size_t reason_size)
{
	if (!widen(path)) {
		system_reason(GetLastError(), reason, reason_size);
		return sim_no_file;
	}
	// The runner holds the file to be deleted when it closes it.
	HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		system_reason(GetLastError(), reason, reason_size);
		return sim_no_file;
	}
	OVERLAPPED place = lock_place();
	if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place)) {
		system_reason(GetLastError(), reason, reason_size);
		CloseHandle(file);
		return sim_no_file;
	}
	return static_cast<sim_file>(reinterpret_cast<intptr_t>(file));
}

int sim_file_write_at(sim_file file, long long offset, const char *data, size_t len, char *reason,
		      size_t reason_size)
{
	OVERLAPPED at = place_at(offset);
	DWORD written = 0;
	HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
	if (!WriteFile(handle, data, static_cast<DWORD>(len), &written, &at)) {
		system_reason(GetLastError(), reason, reason_size);
		return -1;
	}
	if (written != static_cast<DWORD>(len)) {
		system_reason(ERROR_DISK_FULL, reason, reason_size);
		return -1;
	}
	return 0;
}

int sim_state_close(sim_file file, char *reason, size_t reason_size)
{
	HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
	OVERLAPPED place = lock_place();
	UnlockFileEx(handle, 0, 1, 0, &place);
	if (CloseHandle(handle))
		return 0;
	system_reason(GetLastError(), reason, reason_size);
	return -1;
}
