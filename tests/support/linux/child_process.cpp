// Linux: child processes started with posix_spawn, through the emulator
// of a cross build.
#include "support/child_process.h"

#include "sim_run.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/open_file.h"
#include "test_emulator.h"

#ifndef __GLIBC__
extern char **environ;
#endif

namespace {

// Whether the children run inside a run, as the runner's mark has it.
bool children_inside = true;

// Whatever a fault makes a test, or a program it starts, write, no file of
// the suite grows past this: a writer that loops fills no disk.
const rlim_t suite_file_limit = rlim_t{256} << 20;

// Kills what is left of the processes this test program started, and of
// theirs, which come back to it as they are orphaned: a test that failed
// before it waited for a child leaves nothing running. (A test that runs
// out of time is ended by ctest, with every process below it.)
void end_leftovers()
{
	const pid_t self = getpid();
	for (int round = 0; round < 100; round++) {
		int found = 0;
		DIR *proc = opendir("/proc");
		if (proc == nullptr)
			return;
		while (const dirent *entry = readdir(proc)) {
			const long pid = strtol(entry->d_name, nullptr, 10);
			char path[64];
			char stat[512] = "";
			if (pid <= 0 || pid == self)
				continue;
			snprintf(path, sizeof path, "/proc/%ld/stat", pid);
			FILE *file = fopen(path, "r");
			if (file == nullptr)
				continue;
			const size_t got = fread(stat, 1, sizeof stat - 1, file);
			fclose(file);
			stat[got] = '\0';
			// "PID (NAME) STATE PPID ...", where NAME may hold anything.
			const char *after_name = strrchr(stat, ')');
			long parent = 0;
			char state = 0;
			if (after_name == nullptr ||
			    sscanf(after_name + 1, " %c %ld", &state, &parent) != 2 || parent != self)
				continue;
			found = 1;
			kill(static_cast<pid_t>(pid), SIGKILL);
			waitpid(static_cast<pid_t>(pid), nullptr, 0);
		}
		closedir(proc);
		if (!found)
			return;
	}
}

struct suite_limits {
	suite_limits()
	{
		rlimit limit = {};
		if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur > suite_file_limit) {
			limit.rlim_cur = suite_file_limit;
			setrlimit(RLIMIT_FSIZE, &limit);
		}
		if (prctl(PR_SET_CHILD_SUBREAPER, 1) == 0)
			atexit(end_leftovers);
	}
} limits;
} // namespace

int failed_exit_status()
{
	return 255;
}

std::string native_text(const std::string &text)
{
	return text;
}

namespace {

// Returns true where the kernel gives the runner no namespaces of its own:
// to an emulator (more than one thread), or in a chroot to a user other
// than root, as on a build daemon. `runner true` then exits 125. Asked
// once.
bool namespaces_refused(const std::string &runner)
{
	static int refused = -1;
	if (refused >= 0)
		return refused == 1;
	std::vector<char *> argv;
	for (const char *const *word = program_emulator; *word != nullptr; word++)
		argv.push_back(const_cast<char *>(*word));
	argv.push_back(const_cast<char *>(runner.c_str()));
	argv.push_back(const_cast<char *>("true"));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = 0;
	int status = 0;
	const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	refused =
		rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 125;
	return refused == 1;
}

// Starts program with the file actions given, through the emulator that
// runs the programs of a cross build. Where the kernel refuses the
// runner's namespaces, the runner's tests run it with --no-namespace
// (tests/linux/run_apart.sh tests the namespaces where they can be had).
child_process spawn(const std::string &program, const std::vector<std::string> &args,
		    posix_spawn_file_actions_t *actions)
{
	std::vector<char *> argv;
	for (const char *const *word = program_emulator; *word != nullptr; word++)
		argv.push_back(const_cast<char *>(*word));
	argv.push_back(const_cast<char *>(program.c_str()));
	const bool runner = program.size() >= 11 &&
			    program.compare(program.size() - 11, 11, "quillon-sim") == 0 &&
			    (program.size() == 11 || program[program.size() - 12] == '/');
	static char no_namespace[] = "--no-namespace";
	if (runner && (args.empty() || args[0] != "--help") && namespaces_refused(program))
		argv.push_back(no_namespace);
	for (const std::string &arg : args)
		argv.push_back(const_cast<char *>(arg.c_str()));
	argv.push_back(nullptr);

	pid_t pid = 0;
	// The runner makes a run of its own: started inside one, it would
	// run its command in that one.
	if (children_inside && !runner)
		set_env(sim_run_var, "1");
	else
		unset_env(sim_run_var);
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

FILE *open_file(const std::string &path, const char *mode)
{
	return fopen(path.c_str(), mode);
}

void mark_children_simulated(bool inside)
{
	children_inside = inside;
}

void enter_simulated_run()
{
	set_env(sim_run_var, "1");
}
