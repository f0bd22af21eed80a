// Windows: child processes started with CreateProcessW, all text passed as
// UTF-16.
#include "support/child_process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <windows.h>

#include "sim_run.h"
#include "support/open_file.h"

int failed_exit_status()
{
	return -1;
}

std::string native_text(const std::string &text)
{
	std::string out;
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

// Everything that crosses into Windows goes as UTF-16, so that no text is
// changed on its way by the ANSI code page.
namespace {

std::string utf8(const std::wstring &text)
{
	int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
					nullptr, nullptr);
	std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
	if (bytes > 0)
		WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes,
				    nullptr, nullptr);
	return out;
}

std::wstring wide(const std::string &text)
{
	int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring out(static_cast<size_t>(units), L'\0');
	if (units > 0)
		MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], units);
	return out;
}

// Quotes one argument so that the child's C run time splits it back out
// exactly (the rules of CommandLineToArgvW).
void append_quoted(std::string &line, const std::string &arg)
{
	if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
		line += arg;
		return;
	}
	line += '"';
	for (size_t i = 0;; i++) {
		size_t backslashes = 0;
		while (i < arg.size() && arg[i] == '\\') {
			i++;
			backslashes++;
		}
		if (i == arg.size()) {
			line.append(backslashes * 2, '\\');
			break;
		}
		if (arg[i] == '"')
			line.append(backslashes * 2 + 1, '\\');
		else
			line.append(backslashes, '\\');
		line += arg[i];
	}
	line += '"';
}

// Returns the system's text for a GetLastError() value.
std::string error_text(DWORD error)
{
	char text[256];
	DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
				 0, text, sizeof text, nullptr);
	while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
		n--;
	return "error " + std::to_string(error) + ": " + std::string(text, n);
}

HANDLE open_output(const std::string &path)
{
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
			   FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::string sibling_program(const std::string &name)
{
	std::wstring path(32768, L'\0');
	DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
	path.resize(n < path.size() ? n : 0);
	return utf8(path.substr(0, path.find_last_of(L"\\/") + 1)) + name + ".exe";
}

void set_env(const std::string &name, const std::string &value)
{
	_wputenv_s(wide(name).c_str(), wide(value).c_str());
	SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

void unset_env(const std::string &name)
{
	_wputenv_s(wide(name).c_str(), L"");
	SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

void remove_file(const std::string &path)
{
	_wremove(wide(path).c_str());
}

namespace {

bool children_inside = true;

// A runner may have made the job first, with rights that allow this much.
HANDLE open_or_make_run_job()
{
	HANDLE job = OpenJobObjectW(JOB_OBJECT_ASSIGN_PROCESS | JOB_OBJECT_QUERY | SYNCHRONIZE, FALSE,
				    run_mark_job);
	return job != nullptr ? job : CreateJobObjectW(nullptr, run_mark_job);
}

// The runner's job, which marks a run; made here as the runner makes it.
HANDLE run_job()
{
	static HANDLE job = open_or_make_run_job();
	if (job == nullptr)
		ADD_FAILURE() << "cannot make the job " << run_mark_job << ": " << error_text(GetLastError());
	return job;
}

// The build tree's folder of the simulated DLLs, beside bin\ as in an
// install.
std::wstring simulator_folder()
{
	wchar_t path[MAX_PATH];
	DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
	std::wstring folder(path, n < MAX_PATH ? n : 0);
	for (int up = 0; up < 2 && folder.find_last_of(L"\\/") != std::wstring::npos; up++)
		folder.erase(folder.find_last_of(L"\\/"));
	return folder + L"\\simulator";
}

// The test's own run, as the runner makes one: a job nested in the one
// that marks a run, whose mapping names the simulator folder, and whose
// name the children get in their environment, unless the test set it.
const wchar_t test_own_job[] = L"Local\\quillon-sim-run-test-";
wchar_t own_name[96];

HANDLE own_job()
{
	static HANDLE job = nullptr;
	static HANDLE mapping = nullptr;
	if (job != nullptr)
		return job;
	swprintf(own_name, sizeof own_name / sizeof own_name[0], L"%ls%lu", test_own_job,
		 static_cast<unsigned long>(GetCurrentProcessId()));
	job = CreateJobObjectW(nullptr, own_name);
	static std::string folder;
	const std::wstring wide_folder = simulator_folder();
	folder.assign(4 * wide_folder.size() + 1, '\0');
	const int n = WideCharToMultiByte(CP_UTF8, 0, wide_folder.c_str(), -1, &folder[0],
					  static_cast<int>(folder.size()), nullptr, nullptr);
	folder.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
	mapping = job != nullptr ? run_own_write(own_name, {folder.c_str(), "", ""}) : nullptr;
	if (job == nullptr || mapping == nullptr)
		ADD_FAILURE() << "cannot make the test's own run: " << error_text(GetLastError());
	return job;
}

} // namespace

void mark_children_simulated(bool inside)
{
	children_inside = inside;
}

// A process cannot always join a job once it runs (Wine refuses a job
// whose processes have all ended): the test runs again, inside the job,
// from the start, and this one ends as it ends.
void enter_simulated_run()
{
	HANDLE job = run_job();
	BOOL inside = FALSE;
	if (job == nullptr || !IsProcessInJob(GetCurrentProcess(), job, &inside) || inside)
		return;
	wchar_t self[MAX_PATH];
	DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
	std::wstring command = GetCommandLineW();
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION process = {};
	if (n == 0 || n >= MAX_PATH ||
	    !CreateProcessW(self, &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
			    &startup, &process)) {
		ADD_FAILURE() << "cannot run the test again inside the job: " << error_text(GetLastError());
		return;
	}
	if (!AssignProcessToJobObject(job, process.hProcess)) {
		ADD_FAILURE() << "cannot put the test in the job: " << error_text(GetLastError());
		TerminateProcess(process.hProcess, 1);
		return;
	}
	ResumeThread(process.hThread);
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD status = 1;
	GetExitCodeProcess(process.hProcess, &status);
	fflush(stdout);
	ExitProcess(status);
}

child_process start_child(const std::string &program, const std::vector<std::string> &args,
			  const std::string &out_path, const std::string &err_path, bool held)
{
	std::string line;
	append_quoted(line, program);
	for (const std::string &arg : args) {
		line += ' ';
		append_quoted(line, arg);
	}

	HANDLE out = open_output(out_path);
	HANDLE err = open_output(err_path);
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
				OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = in;
	startup.hStdOutput = out;
	startup.hStdError = err;
	PROCESS_INFORMATION process = {};

	// Inside a run, the programs load their DLL from the simulator folder
	// that the runner names, unless the test named one.
	// The runner makes a run of its own: started inside one, it would run
	// its command in that one.
	const size_t base =
		program.find_last_of("\\/") == std::string::npos ? 0 : program.find_last_of("\\/") + 1;
	const bool runner = _stricmp(program.c_str() + base, "quillon-sim.exe") == 0 ||
			    _stricmp(program.c_str() + base, "quillon-sim") == 0;
	const bool inside = children_inside && !runner;
	const bool name_run =
		inside && own_job() != nullptr && GetEnvironmentVariableW(run_own_var, nullptr, 0) == 0;
	if (name_run)
		SetEnvironmentVariableW(run_own_var, own_name);
	std::wstring command = wide(line);
	BOOL started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
		       CreateProcessW(wide(program).c_str(), &command[0], nullptr, nullptr, TRUE,
				      CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
	const DWORD error = started ? 0 : GetLastError();
	if (name_run)
		SetEnvironmentVariableW(run_own_var, nullptr);
	// A child inside a run joins the jobs before it runs at all.
	if (started && inside && run_job() != nullptr &&
	    (!AssignProcessToJobObject(run_job(), process.hProcess) ||
	     !AssignProcessToJobObject(own_job(), process.hProcess)))
		ADD_FAILURE() << "cannot put " << program << " in the jobs: " << error_text(GetLastError());
	if (started && !held)
		ResumeThread(process.hThread);
	if (!started)
		ADD_FAILURE() << "cannot start " << program << ": " << error_text(error);
	if (in != INVALID_HANDLE_VALUE)
		CloseHandle(in);
	if (out != INVALID_HANDLE_VALUE)
		CloseHandle(out);
	if (err != INVALID_HANDLE_VALUE)
		CloseHandle(err);
	if (!started)
		return child_process{0, 0};
	child_process child = {static_cast<long long>(reinterpret_cast<intptr_t>(process.hProcess)), 0};
	if (held)
		child.thread = static_cast<long long>(reinterpret_cast<intptr_t>(process.hThread));
	else
		CloseHandle(process.hThread);
	return child;
}

bool programs_emulated()
{
	return false;
}

std::vector<std::string> emulator_words()
{
	return {};
}

void release_child(child_process child)
{
	if (child.thread == 0)
		return;
	HANDLE thread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.thread));
	ResumeThread(thread);
	CloseHandle(thread);
}

int wait_child(child_process child)
{
	if (child.id == 0)
		return not_started;
	HANDLE process = reinterpret_cast<HANDLE>(static_cast<intptr_t>(child.id));
	DWORD code = 0;
	WaitForSingleObject(process, INFINITE);
	BOOL got = GetExitCodeProcess(process, &code);
	CloseHandle(process);
	return got ? static_cast<int>(code) : no_exit;
}

FILE *open_file(const std::string &path, const char *mode)
{
	return _wfopen(wide(path).c_str(), wide(mode).c_str());
}
