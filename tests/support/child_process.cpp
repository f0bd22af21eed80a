#include "child_process.h"

#include <cstdio>
#include <cstdlib>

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
	FILE *file = fopen(path.c_str(), text_mode ? "r" : "rb");
	if (file == nullptr)
		return data;
	char buffer[4096];
	size_t n = 0;
	while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
		data.append(buffer, n);
	fclose(file);
	return data;
}

#ifdef _WIN32

std::string sibling_program(const std::string &name)
{
	char path[MAX_PATH];
	DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
	std::string self(path, n);
	return self.substr(0, self.find_last_of("\\/") + 1) + name + ".exe";
}

void set_env(const std::string &name, const std::string &value)
{
	_putenv_s(name.c_str(), value.c_str());
	SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void unset_env(const std::string &name)
{
	_putenv_s(name.c_str(), "");
	SetEnvironmentVariableA(name.c_str(), nullptr);
}

namespace {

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

HANDLE open_output(const std::string &path)
{
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
			   FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

int run_child(const std::string &program, const std::vector<std::string> &args, const std::string &out_path,
	      const std::string &err_path)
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
	HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
				OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	STARTUPINFOA startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = in;
	startup.hStdOutput = out;
	startup.hStdError = err;
	PROCESS_INFORMATION process = {};

	std::vector<char> command(line.begin(), line.end());
	command.push_back('\0');
	BOOL started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
		       CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
				      nullptr, &startup, &process);
	if (in != INVALID_HANDLE_VALUE)
		CloseHandle(in);
	if (out != INVALID_HANDLE_VALUE)
		CloseHandle(out);
	if (err != INVALID_HANDLE_VALUE)
		CloseHandle(err);
	if (!started)
		return not_started;

	DWORD code = 0;
	WaitForSingleObject(process.hProcess, INFINITE);
	BOOL got = GetExitCodeProcess(process.hProcess, &code);
	CloseHandle(process.hThread);
	CloseHandle(process.hProcess);
	return got ? static_cast<int>(code) : no_exit;
}

#else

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

int run_child(const std::string &program, const std::vector<std::string> &args, const std::string &out_path,
	      const std::string &err_path)
{
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(program.c_str()));
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

	pid_t pid = 0;
	int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (rc != 0)
		return not_started;

	int status = 0;
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return no_exit;
	return WEXITSTATUS(status);
}

#endif
