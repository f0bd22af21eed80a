#include "child_process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "test_emulator.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifndef __GLIBC__
extern char **environ;
#endif
#endif

namespace {
const int not_started = -1001;
const int no_exit = -1002;

FILE *open_file(const std::string &path, const char *mode);
} // namespace

int failed_exit_status()
{
#ifdef _WIN32
	return -1;
#else
	return 255;
#endif
}

std::string native_text(const std::string &text)
{
#ifdef _WIN32
	std::string out;
	for (char c : text) {
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
#else
	return text;
#endif
}

std::string read_file(const std::string &path, bool text_mode)
{
	std::string data;
	FILE *file = open_file(path, text_mode ? "r" : "rb");
	if (file == nullptr)
		return data;
	char buffer[4096];
	size_t n = 0;
	while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
		data.append(buffer, n);
	fclose(file);
	return data;
}

int run_child(const std::string &program, const std::vector<std::string> &args, const std::string &out_path,
	      const std::string &err_path)
{
	return wait_child(start_child(program, args, out_path, err_path));
}

#ifdef _WIN32

// Everything that crosses into Windows goes as UTF-16, so that no text is
// changed on its way by the ANSI code page.
namespace {

std::wstring wide(const std::string &text)
{
	int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring out(static_cast<size_t>(units), L'\0');
	if (units > 0)
		MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], units);
	return out;
}

FILE *open_file(const std::string &path, const char *mode)
{
	return _wfopen(wide(path).c_str(), wide(mode).c_str());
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
	char path[MAX_PATH];
	DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
	std::string self(path, n);
	return self.substr(0, self.find_last_of("\\/") + 1) + name + ".exe";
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

	std::wstring command = wide(line);
	BOOL started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
		       CreateProcessW(wide(program).c_str(), &command[0], nullptr, nullptr, TRUE,
				      held ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process);
	const DWORD error = started ? 0 : GetLastError();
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

#else

namespace {

FILE *open_file(const std::string &path, const char *mode)
{
	return fopen(path.c_str(), mode);
}

// Starts program with the file actions given, through the emulator that
// runs the programs of a cross build.
child_process spawn(const std::string &program, const std::vector<std::string> &args,
		    posix_spawn_file_actions_t *actions)
{
	std::vector<char *> argv;
	for (const char *const *word = program_emulator; *word != nullptr; word++)
		argv.push_back(const_cast<char *>(*word));
	argv.push_back(const_cast<char *>(program.c_str()));
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	pid_t pid = 0;
	int rc = posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(actions);
	if (rc != 0) {
		ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(rc);
		return child_process{0, 0};
	}
	return child_process{pid, 0};
}

} // namespace

std::string sibling_program(const std::string &name)
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	std::string self = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("./");
	return self.substr(0, self.find_last_of('/') + 1) + name;
}

void set_env(const std::string &name, const std::string &value)
{
	setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string &name)
{
	unsetenv(name.c_str());
}

void remove_file(const std::string &path)
{
	remove(path.c_str());
}

child_process start_child(const std::string &program, const std::vector<std::string> &args,
			  const std::string &out_path, const std::string &err_path, bool)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	return spawn(program, args, &actions);
}

bool programs_emulated()
{
	return program_emulator[0] != nullptr;
}

std::vector<std::string> emulator_words()
{
	std::vector<std::string> words;
	for (const char *const *word = program_emulator; *word != nullptr; word++)
		words.emplace_back(*word);
	return words;
}

void release_child(child_process) {}

int run_child_on(const std::string &program, const std::vector<std::string> &args, int out_fd, int err_fd)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
	posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
	return wait_child(spawn(program, args, &actions));
}

int wait_child(child_process child)
{
	if (child.id == 0)
		return not_started;
	const pid_t pid = static_cast<pid_t>(child.id);
	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return no_exit;
	return WEXITSTATUS(status);
}

#endif
