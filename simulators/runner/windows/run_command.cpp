// Windows: the runner names its folder of simulated DLLs (simulator\,
// beside its own folder) in the mapping of the run's own job, from which
// alone our programs then load their DLL (windows/run_mark.h,
// windows/adapter_dll.cpp), and puts its own folder first on PATH, so that a batch file finds the tools by
// name. The command is looked for as cmd looks for it, with PATHEXT's extensions: in the runner's folder, the
// current folder, then the user's PATH. A program gets the rest of the runner's command line exactly as it
// was given, so that quotes, spaces and any characters reach it unchanged; a batch file gets its arguments
// quoted for cmd, which would otherwise read & | < > ^ in them, and one that cmd cannot take intact is
// refused. The runner waits for the command and exits with its status. Ctrl-C and Ctrl-Break reach the
// command through the console they share, and the runner itself outlives them to pass on its status: that of
// an interrupt (STATUS_CONTROL_C_EXIT) where the command was interrupted, and never 0.
//
// The runner puts the command in its job (run_mark_job) before it runs, and
// every program the command starts belongs to it, which it cannot leave:
// inside it, our programs load no DLL but a simulated one, and the
// simulated DLLs answer only there. (There are no namespaces on Windows:
// --no-namespace changes nothing.)
//
// Under --capture, the run's own job (in no job that marks a run) names the
// capture\ folder instead, whose DLLs pass each call on to the platform's; under --replay, the
// simulated DLLs claim the capture's runs from a state file of the
// runner's, which it removes when the command has ended.
#include "run_command.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include <sddl.h>

#include "command_line.h"
#include "console_text.h"
#include "sim_capture.h"
#include "sim_capture_form.h"
#include "sim_process.h"
#include "sim_run.h"
#include "system_message.h"

namespace {

const wchar_t sim_folder[] = L"..\\simulator";
const wchar_t capture_folder[] = L"..\\capture";
const wchar_t *const sim_dlls[] = {L"quillon.dll", L"quillon-vireo.dll"};
const DWORD max_text = 32768;
wchar_t self[max_text];
wchar_t bin[max_text];
wchar_t folder[max_text];
wchar_t user_path[max_text];
wchar_t search[2 * max_text];
wchar_t here[max_text];
wchar_t name[max_text];
wchar_t word[max_text];
wchar_t program[max_text];
wchar_t extensions[max_text];
wchar_t shell[MAX_PATH + 16];
wchar_t line[2 * max_text];
size_t line_length;
char utf8[4 * max_text];
wchar_t capture_given[max_text];
wchar_t capture_path[max_text];
wchar_t state[MAX_PATH + 16];
wchar_t own_name[96];

const char *narrow(const wchar_t *text)
{
	if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) == 0)
		utf8[0] = '\0';
	return utf8;
}

// Prints one line: what, the name, and the system's text for error.
void complain(const char *what, const wchar_t *subject, DWORD error)
{
	char reason[2048];
	if (!system_message(error, reason, sizeof reason, subject))
		snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
	console_printf(stderr, "quillon-sim: %s '%s': %s\n", what, narrow(subject), reason);
}

// Set when Ctrl-C or Ctrl-Break came: the command deals with them, the
// runner waits for it and remembers.
HANDLE interrupted;

BOOL WINAPI outlive_interrupt(DWORD event)
{
	if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
		return FALSE;
	SetEvent(interrupted);
	return TRUE;
}

// The extension of the file name at the end of path, or nullptr.
const wchar_t *extension_of(const wchar_t *path)
{
	const wchar_t *dot = wcsrchr(path, L'.');
	return dot != nullptr && wcspbrk(dot, L"\\/:") == nullptr ? dot : nullptr;
}

bool is_file(const wchar_t *path)
{
	DWORD attributes = GetFileAttributesW(path);
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Finds file in one folder (nullptr: as the path stands) as cmd does: as
// it is when it has an extension, then with each extension of PATHEXT in
// turn; fills program with its full path.
bool find_in_folder(const wchar_t *in, size_t length, const wchar_t *file)
{
	wchar_t *end = word;
	if (in != nullptr) {
		if (length + 1 + wcslen(file) + 1 > max_text)
			return false;
		wmemcpy(word, in, length);
		end = word + length;
		if (length > 0 && end[-1] != L'\\' && end[-1] != L'/')
			*end++ = L'\\';
	}
	size_t file_length = wcslen(file);
	if (static_cast<size_t>(end - word) + file_length + 1 > max_text)
		return false;
	wmemcpy(end, file, file_length + 1);
	end += file_length;
	auto found = [&]() {
		DWORD n = GetFullPathNameW(word, max_text, program, nullptr);
		return n > 0 && n < max_text && is_file(program);
	};
	if (extension_of(file) != nullptr && found())
		return true;
	for (const wchar_t *e = extensions; *e != L'\0';) {
		const wchar_t *stop = wcschr(e, L';');
		size_t n = stop != nullptr ? static_cast<size_t>(stop - e) : wcslen(e);
		if (n > 0 && static_cast<size_t>(end - word) + n + 1 <= max_text) {
			wmemcpy(end, e, n);
			end[n] = L'\0';
			if (found())
				return true;
		}
		e += stop != nullptr ? n + 1 : n;
	}
	return false;
}

// Finds file in each folder of a PATH-like list, quoted or not; relative
// entries count from the current folder, as for cmd.
bool find_in_list(const wchar_t *list, const wchar_t *file)
{
	for (const wchar_t *p = list; *p != L'\0';) {
		const wchar_t *stop = wcschr(p, L';');
		size_t n = stop != nullptr ? static_cast<size_t>(stop - p) : wcslen(p);
		const wchar_t *entry = p;
		size_t length = n;
		if (length >= 2 && entry[0] == L'"' && entry[length - 1] == L'"') {
			entry++;
			length -= 2;
		}
		if (length > 0 && find_in_folder(entry, length, file))
			return true;
		p += stop != nullptr ? n + 1 : n;
	}
	return false;
}

bool append(const wchar_t *text, size_t n)
{
	if (line_length + n + 1 > sizeof line / sizeof line[0])
		return false;
	wmemcpy(line + line_length, text, n);
	line_length += n;
	line[line_length] = L'\0';
	return true;
}

bool append(const wchar_t *text)
{
	return append(text, wcslen(text));
}

// Appends one argument for cmd, which hands a batch file its arguments as
// it reads them: quoted wherever a character could mean something to cmd
// (every ASCII character but letters, digits and #$*+-./:?@\_), so that &
// | < > ^ ( ) and blanks stand for themselves. (Quotes, percent signs and
// line ends cannot reach a batch file intact: the caller refuses them.)
// Returns false when the line is too long.
bool append_batch_argument(const wchar_t *argument)
{
	bool quote = *argument == L'\0';
	for (const wchar_t *p = argument; *p != L'\0'; p++) {
		wchar_t c = *p;
		bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
			     (c >= L'0' && c <= L'9') || wcschr(L"#$*+-./:?@\\_", c) != nullptr;
		if (c < 0x80 && !plain)
			quote = true;
	}
	if (!append(L" ") || (quote && !append(L"\"")))
		return false;
	for (const wchar_t *p = argument; *p != L'\0'; p++) {
		if (!append(p, 1))
			return false;
	}
	return !quote || append(L"\"");
}

bool is_batch(const wchar_t *path)
{
	const wchar_t *extension = extension_of(path);
	return extension != nullptr &&
	       (_wcsicmp(extension, L".bat") == 0 || _wcsicmp(extension, L".cmd") == 0);
}

// Writes the capture's first lines, emptying the file first; the second
// shows the command as it was given.
bool start_capture(const wchar_t *command_line)
{
	HANDLE file = CreateFileW(capture_path, GENERIC_WRITE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		complain("cannot write the capture", capture_given, GetLastError());
		return false;
	}
	// The first two lines; control characters of the command line are
	// shown as \xHH, so that it stays on its line of the capture.
	static char head[4 * max_text + 128];
	size_t used = static_cast<size_t>(
		snprintf(head, sizeof head, "%s\r\n%s", sim_capture_header, capture_command));
	// The blanks that end the command line are none of the command's.
	const char *p = narrow(command_line);
	char *last = utf8 + strlen(utf8);
	while (last > utf8 && (last[-1] == ' ' || last[-1] == '\t'))
		*--last = '\0';
	for (; *p != '\0' && used + 8 < sizeof head; p++) {
		const unsigned char byte = static_cast<unsigned char>(*p);
		if (byte < 0x20 || byte == 0x7f)
			used += static_cast<size_t>(
				snprintf(head + used, sizeof head - used, "\\x%02x", byte));
		else
			head[used++] = *p;
	}
	head[used++] = '\r';
	head[used++] = '\n';
	DWORD written = 0;
	DWORD error = 0;
	if (*p != '\0')
		error = ERROR_FILENAME_EXCED_RANGE;
	else if (!WriteFile(file, head, static_cast<DWORD>(used), &written, nullptr))
		error = GetLastError();
	else if (written != static_cast<DWORD>(used))
		error = ERROR_DISK_FULL;
	if (!CloseHandle(file) && error == 0)
		error = GetLastError();
	if (error != 0) {
		complain("cannot write the capture", capture_given, error);
		return false;
	}
	return true;
}

sim_capture_reader reader;

// Checks that the capture can be read and is one, whole, before anything
// runs.
bool check_capture()
{
	HANDLE file = CreateFileW(capture_path, GENERIC_READ,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE) {
		complain("cannot read the capture", capture_given, GetLastError());
		return false;
	}
	// A file on a disk, never a pipe or a device that would be waited on.
	if (GetFileType(file) != FILE_TYPE_DISK) {
		CloseHandle(file);
		console_printf(stderr, "quillon-sim: '%s' is not a capture (not a regular file)\n",
			       narrow(capture_given));
		return false;
	}
	sim_capture_read_from(&reader, static_cast<sim_file>(reinterpret_cast<intptr_t>(file)));
	const int fault = sim_capture_check(&reader);
	CloseHandle(file);
	if (fault == sim_capture_unreadable)
		console_printf(stderr, "quillon-sim: cannot read the capture '%s': %s\n",
			       narrow(capture_given), reader.reason);
	else if (fault == sim_capture_not_one)
		console_printf(stderr, "quillon-sim: '%s' is not a capture (%s)\n", narrow(capture_given),
			       reader.reason);
	else if (fault != sim_capture_sound)
		console_printf(stderr, "quillon-sim: the capture '%s' cannot be replayed: %s\n",
			       narrow(capture_given), reader.reason);
	return fault == sim_capture_sound;
}

// What the run's programs, and later runners, may do with the run's jobs:
// see that they are in them, put a process in them and wait; not end
// them, change their limits (let a process break away, say) or their
// rights. "OW" holds the owner, the user, to that too.
const wchar_t job_rights[] = L"D:P(A;;0x00120005;;;WD)(A;;0x00120005;;;OW)";
const DWORD job_use = JOB_OBJECT_ASSIGN_PROCESS | JOB_OBJECT_QUERY | SYNCHRONIZE;

// The attributes of a job made with job_rights (LocalFree its descriptor).
// Returns false after one line.
bool job_attributes(SECURITY_ATTRIBUTES *attributes, const wchar_t *job_name)
{
	attributes->nLength = sizeof *attributes;
	if (ConvertStringSecurityDescriptorToSecurityDescriptorW(job_rights, SDDL_REVISION_1,
								 &attributes->lpSecurityDescriptor, nullptr))
		return true;
	complain("cannot make the rights of the job", job_name, GetLastError());
	return false;
}

// Makes the job name with job_rights, or opens it for job_use where it is
// there already; nullptr after one line.
HANDLE make_job(const wchar_t *job_name, bool *existed)
{
	*existed = false;
	SECURITY_ATTRIBUTES attributes = {};
	if (!job_attributes(&attributes, job_name))
		return nullptr;
	// A job that is there may go between the two calls, as the last run
	// that held it ends: then it is made anew.
	HANDLE job = nullptr;
	DWORD error = ERROR_FILE_NOT_FOUND;
	for (int tries = 0; job == nullptr && error == ERROR_FILE_NOT_FOUND && tries < 100; tries++) {
		*existed = false;
		SetLastError(ERROR_SUCCESS);
		job = CreateJobObjectW(&attributes, job_name);
		error = GetLastError();
		if (job != nullptr && error == ERROR_ALREADY_EXISTS) {
			CloseHandle(job);
			job = nullptr;
		}
		if (job == nullptr && (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED)) {
			*existed = true;
			job = OpenJobObjectW(job_use, FALSE, job_name);
			error = GetLastError();
		}
	}
	LocalFree(attributes.lpSecurityDescriptor);
	if (job == nullptr) {
		SetLastError(error);
		return nullptr;
	}
	return job;
}

// The run's own job, made before the command starts with a number that
// no job had (the runner's process number, then a count, tried until one
// is new), and its mapping, which names the DLLs' folder and a replay's
// files to the run's programs (run_mark.h); both stay while the runner
// lives. The command gets the job's name in its environment. Returns
// false after one line.
HANDLE own_job;
HANDLE own_mapping;

bool make_own_job(run_mode mode)
{
	SECURITY_ATTRIBUTES attributes = {};
	if (!job_attributes(&attributes, run_own_job))
		return false;
	DWORD error = ERROR_ALREADY_EXISTS;
	for (unsigned count = 0; own_job == nullptr && error == ERROR_ALREADY_EXISTS && count < 1000000;
	     count++) {
		swprintf(own_name, sizeof own_name / sizeof own_name[0], L"%ls%lu-%u", run_own_job,
			 static_cast<unsigned long>(GetCurrentProcessId()), count);
		SetLastError(ERROR_SUCCESS);
		own_job = CreateJobObjectW(&attributes, own_name);
		error = GetLastError();
		if (own_job != nullptr && error == ERROR_ALREADY_EXISTS) {
			CloseHandle(own_job);
			own_job = nullptr;
		}
	}
	LocalFree(attributes.lpSecurityDescriptor);
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
	limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
	if (own_job == nullptr ||
	    !SetInformationJobObject(own_job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
		complain("cannot make a job of the run's own", own_name,
			 own_job == nullptr ? error : GetLastError());
		return false;
	}
	// The folder, the capture and the claims, in UTF-8.
	static char texts[3][4 * max_text];
	const wchar_t *const wide_texts[] = {folder, mode == run_mode::replay ? capture_path : L"",
					     mode == run_mode::replay ? state : L""};
	for (size_t i = 0; i < 3; i++)
		if (WideCharToMultiByte(CP_UTF8, 0, wide_texts[i], -1, texts[i], sizeof texts[i], nullptr,
					nullptr) == 0) {
			complain("cannot name the run's files through", own_name, GetLastError());
			return false;
		}
	own_mapping = run_own_write(own_name, {texts[0], texts[1], texts[2]});
	if (own_mapping == nullptr || !SetEnvironmentVariableW(run_own_var, own_name)) {
		complain("cannot name the run's files through", own_name, GetLastError());
		return false;
	}
	return true;
}

// Puts the command, started suspended, in the job that marks a run (but
// for a capture's), made by the first runner of the session and kept while
// any holds it: every process the command starts belongs to it too. (A
// running process cannot always join a job: Wine refuses one whose
// processes have all ended.) Then in the run's own job, nested in it,
// which ends every process of the run when the runner's handle to it
// closes: when the runner ends, however it ends, nothing of the run
// outlives it. Returns false after one line.
bool join_run_jobs(HANDLE command, run_mode mode)
{
	if (mode != run_mode::capture) {
		bool existed = false;
		HANDLE job = make_job(run_mark_job, &existed);
		BOOL inside = FALSE;
		if (job == nullptr || !IsProcessInJob(command, job, &inside) ||
		    (!inside && !AssignProcessToJobObject(job, command))) {
			complain("cannot put the command in the run's job", run_mark_job, GetLastError());
			return false;
		}
	}
	if (!AssignProcessToJobObject(own_job, command)) {
		char reason[2048];
		const DWORD error = GetLastError();
		if (!system_message(error, reason, sizeof reason, nullptr))
			snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(error));
		console_printf(stderr, "quillon-sim: cannot put the command in a job of the run's own: %s\n",
			       reason);
		return false;
	}
	return true;
}

// Finds the runner's own folder (bin), and the folder of the DLLs the
// command is to load (folder), the simulated ones or the capture layers,
// with both DLLs in it. Returns false after one line.
bool find_folders(run_mode mode)
{
	DWORD n = GetModuleFileNameW(nullptr, self, max_text);
	if (n == 0 || n >= max_text) {
		complain("cannot find its own folder", L"", GetLastError());
		return false;
	}
	while (n > 0 && self[n - 1] != L'\\' && self[n - 1] != L'/')
		n--;
	self[n] = L'\0';
	wcscpy(bin, self);
	if (n > 0)
		bin[n - 1] = L'\0';
	if (n + wcslen(sim_folder) + 1 > max_text) {
		complain("cannot find its own folder", self, ERROR_FILENAME_EXCED_RANGE);
		return false;
	}
	wcscat(self, mode == run_mode::capture ? capture_folder : sim_folder);
	n = GetFullPathNameW(self, max_text, folder, nullptr);
	if (n == 0 || n + 32 > max_text) {
		complain("the simulated DLLs are missing: no folder", self, ERROR_PATH_NOT_FOUND);
		return false;
	}
	for (const wchar_t *dll : sim_dlls) {
		wcscpy(word, folder);
		wcscat(word, L"\\");
		wcscat(word, dll);
		if (!is_file(word)) {
			complain(mode == run_mode::capture ? "the capture layers are missing: no file"
							   : "the simulated DLLs are missing: no file",
				 word, ERROR_FILE_NOT_FOUND);
			return false;
		}
	}
	return true;
}

// Sets the command's environment: the runner's own folder first on PATH, and no capture or replay but the
// runner's. A capture inside a run on the simulated adapters is refused.
// Returns false after one line.
bool set_environment(run_mode mode)
{
	// A run that the user put on the simulator never reaches the adapters,
	// not even through a capture that it starts.
	if (mode == run_mode::capture && sim_run_marked()) {
		console_printf(stderr,
			       "quillon-sim: --capture inside a run on the simulated adapters would reach "
			       "the real ones: capture outside quillon-sim\n");
		return false;
	}
	// What a prompt shows: the run is on the simulator. Only the run's
	// job makes a simulated DLL answer.
	SetEnvironmentVariableW(L"QUILLON_SIM_ACTIVE", mode == run_mode::capture ? nullptr : L"1");
	DWORD used = GetEnvironmentVariableW(L"PATH", user_path, max_text);
	if (used >= max_text || wcslen(bin) + 1 + used + 1 > max_text) {
		complain("cannot put its folder first on", L"PATH", ERROR_FILENAME_EXCED_RANGE);
		return false;
	}
	if (used == 0)
		user_path[0] = L'\0';
	wcscpy(search, bin);
	if (used > 0) {
		wcscat(search, L";");
		wcscat(search, user_path);
	}
	if (!SetEnvironmentVariableW(L"PATH", search)) {
		complain("cannot set", L"PATH", GetLastError());
		return false;
	}
	DWORD n = GetEnvironmentVariableW(L"PATHEXT", extensions, max_text);
	if (n == 0 || n >= max_text)
		wcscpy(extensions, L".COM;.EXE;.BAT;.CMD");
	SetEnvironmentVariableW(L"QUILLON_SIM_CAPTURE", nullptr);
	SetEnvironmentVariableW(L"QUILLON_SIM_REPLAY", nullptr);
	return true;
}

// Finds the command's program, name, as cmd would: by its path, or in the
// runner's folder, the current one and PATH, with PATHEXT. Returns 0, or
// 127 after one line.
int find_program()
{
	bool found = false;
	if (wcspbrk(name, L"\\/:") != nullptr) {
		found = find_in_folder(nullptr, 0, name);
	} else {
		DWORD here_length = GetCurrentDirectoryW(max_text, here);
		found = find_in_folder(bin, wcslen(bin), name) ||
			(here_length > 0 && here_length < max_text &&
			 find_in_folder(here, here_length, name)) ||
			(user_path[0] != L'\0' && find_in_list(user_path, name));
	}
	if (!found) {
		complain("cannot run", name, ERROR_FILE_NOT_FOUND);
		return 127;
	}
	return 0;
}

// Puts together the command line of the program found, with arguments, in
// line; a batch file runs under cmd from the system folder, as *application.
// Returns 0, or the runner's status after one line.
int make_command_line(const wchar_t *arguments, const wchar_t **application)
{
	*application = program;
	line_length = 0;
	line[0] = L'\0';
	if (!is_batch(program)) {
		if (!append(L"\"") || !append(program) || !append(L"\"") || !append(arguments)) {
			complain("cannot run", name, ERROR_FILENAME_EXCED_RANGE);
			return 126;
		}
		return 0;
	}
	// cmd from the system folder, not by COMSPEC or a search: without
	// AutoRun commands (/d), with delayed expansion off (/v:off), so that !
	// stands for itself, and extensions on (/e:on), which %~1 in the batch
	// file needs. The outer quotes are the ones cmd /c removes.
	UINT length = GetSystemDirectoryW(shell, MAX_PATH);
	if (length == 0 || length >= MAX_PATH) {
		complain("cannot find cmd.exe for", name, GetLastError());
		return runner_failed;
	}
	wcscat(shell, L"\\cmd.exe");
	*application = shell;
	if (!append(L"cmd.exe /d /e:on /v:off /c \"\"") || !append(program) || !append(L"\"")) {
		complain("cannot run", name, ERROR_FILENAME_EXCED_RANGE);
		return 126;
	}
	int count = 0;
	for (const wchar_t *rest = command_line_skip_blanks(arguments); *rest != L'\0';
	     rest = command_line_skip_blanks(rest)) {
		rest = command_line_word(rest, word, max_text);
		count++;
		if (wcspbrk(word, L"\"%\r\n") != nullptr) {
			console_printf(stderr,
				       "quillon-sim: cannot pass argument %d to the batch file '%s': "
				       "cmd takes no quote, percent sign or line end in an argument\n",
				       count, narrow(name));
			return runner_failed;
		}
		if (!append_batch_argument(word)) {
			complain("cannot run", name, ERROR_FILENAME_EXCED_RANGE);
			return 126;
		}
	}
	if (!append(L"\"")) {
		complain("cannot run", name, ERROR_FILENAME_EXCED_RANGE);
		return 126;
	}
	return 0;
}

// The replay's state file, deleted once the last handle to it is closed:
// the runner's is kept open while it lives, so that a replay killed
// outright leaves nothing behind. Returns false after one line.
bool make_state()
{
	wchar_t temp[MAX_PATH + 1];
	DWORD length = GetTempPathW(MAX_PATH + 1, temp);
	if (length == 0 || length > MAX_PATH || GetTempFileNameW(temp, L"qsr", 0, state) == 0) {
		complain("cannot make the replay's state file in", temp, GetLastError());
		return false;
	}
	HANDLE kept = CreateFileW(state, GENERIC_READ | DELETE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
	if (kept == INVALID_HANDLE_VALUE) {
		complain("cannot make the replay's state file", state, GetLastError());
		DeleteFileW(state);
		return false;
	}
	return true;
}

// Starts the command, in the run's job but for a capture, waits for it
// and returns its status.
int start_and_wait(const wchar_t *application, run_mode mode, bool nested)
{
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION process = {};
	if (!CreateProcessW(application, line, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
			    &startup, &process)) {
		DWORD error = GetLastError();
		complain("cannot run", name, error);
		return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 127 : 126;
	}
	// A run inside a run is that run.
	if (!nested && !join_run_jobs(process.hProcess, mode)) {
		TerminateProcess(process.hProcess, static_cast<UINT>(runner_failed));
		return runner_failed;
	}
	ResumeThread(process.hThread);
	CloseHandle(process.hThread);
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD status = 1;
	GetExitCodeProcess(process.hProcess, &status);
	CloseHandle(process.hProcess);
	// An interrupted run never reports success, also where the command
	// says so all the same: cmd under Wine ends an interrupted batch file
	// with 0, and may do so before the runner's own handler has run, which
	// it is given a quarter of a second for.
	DWORD grace = application == shell ? 250 : 0;
	if (status == 0 && WaitForSingleObject(interrupted, grace) == WAIT_OBJECT_0)
		status = static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
	return static_cast<int>(status);
}

} // namespace

int run_command(char *const[], int words, run_mode mode, const char *, bool, bool)
{
	if (!find_folders(mode) || !set_environment(mode))
		return runner_failed;

	const wchar_t *rest = command_line_skip_blanks(command_line_skip_program(GetCommandLineW()));
	for (int i = 1; i < words; i++) {
		rest = command_line_skip_blanks(command_line_word(rest, name, max_text));
		// The capture's file is the word after the option.
		if (i == 2 && mode != run_mode::simulate)
			wcscpy(capture_given, name);
	}
	const wchar_t *command_line = rest;
	const wchar_t *arguments = command_line_word(rest, name, max_text);

	if (mode != run_mode::simulate) {
		DWORD full = GetFullPathNameW(capture_given, max_text, capture_path, nullptr);
		if (full == 0 || full >= max_text) {
			complain("cannot find the capture", capture_given, GetLastError());
			return runner_failed;
		}
	}
	if (mode == run_mode::capture && (!start_capture(command_line) ||
					  !SetEnvironmentVariableW(L"QUILLON_SIM_CAPTURE", capture_path))) {
		return runner_failed;
	}
	if (mode == run_mode::replay && !check_capture())
		return runner_failed;
	const bool nested = mode != run_mode::capture && sim_run_marked() != 0;
	if (nested && mode == run_mode::replay) {
		console_printf(stderr,
			       "quillon-sim: a replay cannot start inside a run on the simulated adapters: "
			       "start it outside quillon-sim\n");
		return runner_failed;
	}

	const int found = find_program();
	if (found != 0)
		return found;
	const wchar_t *application = nullptr;
	const int made = make_command_line(arguments, &application);
	if (made != 0)
		return made;

	interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
	if (interrupted == nullptr || !SetConsoleCtrlHandler(outlive_interrupt, TRUE)) {
		complain("cannot wait for", name, GetLastError());
		return runner_failed;
	}
	// The replay's state file, made last, and the run's own job, which
	// names it.
	if (mode == run_mode::replay && !make_state())
		return runner_failed;
	if (!nested && !make_own_job(mode))
		return runner_failed;
	return start_and_wait(application, mode, nested);
}
