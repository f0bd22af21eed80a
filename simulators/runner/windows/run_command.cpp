// Windows: the runner's folder of simulated programs and DLLs (simulator,
// beside the runner's own folder) goes first on PATH, before what the user had there. The command is looked
// for in that folder, then in the current folder, then on the user's PATH, and started with the rest of the
// runner's command line exactly as it was given, so that quotes, spaces and any characters reach it
// unchanged. The runner waits for it and exits with its status; it ignores Ctrl-C and Ctrl-Break, which reach
// the command through the console they share.
#include "run_command.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "system_message.h"

namespace {

const wchar_t sim_folder[] = L"..\\simulator";
const DWORD max_text = 32768;
wchar_t self[max_text];
wchar_t folder[max_text];
wchar_t user_path[max_text];
wchar_t search[max_text];
wchar_t here[max_text];
wchar_t name[max_text];
wchar_t program[max_text];
wchar_t line[2 * max_text];
char utf8[4 * max_text];

const char *narrow(const wchar_t *text)
{
	if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) == 0)
		utf8[0] = '\0';
	return utf8;
}

// Prints one line: what, the name, and the system's text for error.
void complain(const char *what, const wchar_t *subject, DWORD error)
{
	char reason[256];
	if (!system_message(error, reason, sizeof reason))
		snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
	fprintf(stderr, "quillon-sim: %s '%s': %s\n", what, narrow(subject), reason);
}

bool blank(wchar_t c)
{
	return c == L' ' || c == L'\t';
}

const wchar_t *skip_blanks(const wchar_t *p)
{
	while (blank(*p))
		p++;
	return p;
}

// Returns where the command line's first word ends, read as the C run time
// reads the program name: up to the closing quote, or to the first blank.
const wchar_t *skip_program_name(const wchar_t *p)
{
	if (*p == L'"') {
		p++;
		while (*p != L'\0' && *p != L'"')
			p++;
		return *p == L'"' ? p + 1 : p;
	}
	while (*p != L'\0' && !blank(*p))
		p++;
	return p;
}

// Reads the word at p into out, unquoted as the C run time reads an
// argument (2n backslashes and a quote: n backslashes and a quote that
// opens or closes; 2n+1: n and a literal quote); returns where it ends.
const wchar_t *read_word(const wchar_t *p, wchar_t *out, size_t size)
{
	size_t n = 0;
	bool quoted = false;
	auto put = [&](wchar_t c) {
		if (n + 1 < size)
			out[n++] = c;
	};
	while (*p != L'\0' && (quoted || !blank(*p))) {
		size_t backslashes = 0;
		while (*p == L'\\') {
			backslashes++;
			p++;
		}
		if (*p == L'"') {
			for (size_t i = 0; i < backslashes / 2; i++)
				put(L'\\');
			if (backslashes % 2 == 1) {
				put(L'"');
			} else if (quoted && p[1] == L'"') {
				put(L'"');
				p++;
			} else {
				quoted = !quoted;
			}
			p++;
			continue;
		}
		for (size_t i = 0; i < backslashes; i++)
			put(L'\\');
		if (*p != L'\0' && (quoted || !blank(*p)))
			put(*p++);
	}
	out[n] = L'\0';
	return p;
}

// Finds the program name in folders (a PATH-like list), adding .exe where
// it has no extension; returns true and fills program when it is there.
bool find_in(const wchar_t *folders, const wchar_t *file)
{
	DWORD n = SearchPathW(folders, file, L".exe", max_text, program, nullptr);
	return n > 0 && n < max_text;
}

} // namespace

int run_command(char *const[], int words)
{
	DWORD n = GetModuleFileNameW(nullptr, self, max_text);
	if (n == 0 || n >= max_text) {
		complain("cannot find its own folder", L"", GetLastError());
		return runner_failed;
	}
	while (n > 0 && self[n - 1] != L'\\' && self[n - 1] != L'/')
		n--;
	self[n] = L'\0';
	if (n + wcslen(sim_folder) + 1 > max_text) {
		complain("cannot find its own folder", self, ERROR_FILENAME_EXCED_RANGE);
		return runner_failed;
	}
	wcscat(self, sim_folder);
	n = GetFullPathNameW(self, max_text, folder, nullptr);
	DWORD attributes = n > 0 && n < max_text ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
	if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
		complain("the simulated programs are missing: no folder", self, ERROR_PATH_NOT_FOUND);
		return runner_failed;
	}

	DWORD used = GetEnvironmentVariableW(L"PATH", user_path, max_text);
	if (used >= max_text || wcslen(folder) + 1 + used + 1 > max_text) {
		complain("cannot put the simulator first on", L"PATH", ERROR_FILENAME_EXCED_RANGE);
		return runner_failed;
	}
	wcscpy(search, folder);
	if (used > 0) {
		wcscat(search, L";");
		wcscat(search, user_path);
	}
	SetEnvironmentVariableW(L"PATH", search);

	const wchar_t *rest = skip_blanks(skip_program_name(GetCommandLineW()));
	for (int i = 1; i < words; i++)
		rest = skip_blanks(read_word(rest, name, max_text));
	const wchar_t *arguments = read_word(rest, name, max_text);

	bool found = false;
	if (wcspbrk(name, L"\\/:") != nullptr) {
		found = find_in(nullptr, name);
	} else {
		DWORD here_length = GetCurrentDirectoryW(max_text, here);
		found = find_in(folder, name) ||
			(here_length > 0 && here_length < max_text && find_in(here, name)) ||
			(used > 0 && find_in(user_path, name));
	}
	if (!found) {
		complain("cannot run", name, ERROR_FILE_NOT_FOUND);
		return 127;
	}
	if (wcslen(program) + 2 + wcslen(arguments) + 1 > sizeof line / sizeof line[0]) {
		complain("cannot run", name, ERROR_FILENAME_EXCED_RANGE);
		return 126;
	}
	wcscpy(line, L"\"");
	wcscat(line, program);
	wcscat(line, L"\"");
	wcscat(line, arguments);

	SetConsoleCtrlHandler(nullptr, TRUE);
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION process = {};
	if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
		DWORD error = GetLastError();
		complain("cannot run", name, error);
		return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 127 : 126;
	}
	CloseHandle(process.hThread);
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD status = 1;
	GetExitCodeProcess(process.hProcess, &status);
	CloseHandle(process.hProcess);
	return static_cast<int>(status);
}
