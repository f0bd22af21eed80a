// Linux: the command runs in a sandbox of bubblewrap's (run_sandbox.h), in
// which the simulated libraries stand in place of the platform's and no
// adapter can be opened, whatever the run's programs do to their
// environment or descriptors; the folder of the simulated libraries (QUILLON_SIM_LIBDIR,
// relative to the runner's own folder) also goes first on
// LD_LIBRARY_PATH, and the runner's own folder first on PATH. With
// --no-namespace, the library path alone keeps the run on the simulator,
// and QUILLON_SIM_RUN marks it: a program that clears its environment, and
// setuid programs (sudo among them), then leave it.
//
// Under --capture, the capture layers (QUILLON_SIM_LIBDIR/capture) are
// preloaded instead, ahead of the platform's libraries, on the real
// adapters, and the command replaces the runner. Under --replay, the run's
// tree holds the capture and the claims of its runs (sim_run.h). A
// --no-namespace replay names them in the environment instead: the claims
// are a state file of the runner's, which has no name and goes with the
// command's processes; where it must have one, the runner removes it when
// the command has ended: it waits for it, letting Ctrl-C and Ctrl-\ reach
// the command alone, and ends as the command ended, by the same signal.
// Inside a run, a run on the simulator runs its command in the same run.
#include "run_command.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_libraries.h"
#include "run_process.h"
#include "run_sandbox.h"
#include "sim_capture.h"
#include "sim_capture_form.h"
#include "sim_process.h"
#include "sim_replay.h"
#include "sim_run.h"
#include "sim_text.h"

namespace {

char self[PATH_MAX];
char runner_path[PATH_MAX];
char folder[PATH_MAX + 256];
char library[sizeof folder + 64];
char capture[PATH_MAX + 8];
char state[PATH_MAX + 64];
char text[65536];

// The runner's own path: from /proc, or, where /proc is not mounted (a
// chroot made inside another), from the name the kernel started it by,
// resolved from the current folder, which is still the one it started in.
bool find_self()
{
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n > 0) {
		self[n] = '\0';
		return true;
	}
	// getauxval gives the address as a number.
	const char *started =
		reinterpret_cast<const char *>(getauxval(AT_EXECFN)); // NOLINT(performance-no-int-to-ptr)
	return started != nullptr && realpath(started, self) != nullptr;
}

// The capture's path, made absolute from the current folder, to capture.
bool absolute_path(const char *file)
{
	if (file[0] == '/')
		return snprintf(capture, sizeof capture, "%s", file) < static_cast<int>(sizeof capture);
	char here[PATH_MAX];
	if (getcwd(here, sizeof here) == nullptr)
		return false;
	int n = snprintf(capture, sizeof capture, "%s/%s", here, file);
	return n > 0 && static_cast<size_t>(n) < sizeof capture;
}

// Writes the capture's first lines, emptying the file first.
int start_capture(char *const command[], const char *file)
{
	sim_text line = sim_text_in(text, sizeof text);
	sim_text_add(&line, sim_capture_header);
	sim_text_add(&line, "\n");
	sim_text_add(&line, capture_command);
	for (int i = 0; command[i] != nullptr; i++) {
		if (i > 0)
			sim_text_add(&line, " ");
		sim_text_add_word(&line, command[i]);
	}
	sim_text_add(&line, "\n");
	if (line.full) {
		fprintf(stderr, "quillon-sim: the command is too long for the capture's command line\n");
		return -1;
	}
	const size_t used = line.len;
	int fd = open(capture, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
	if (fd < 0) {
		fprintf(stderr, "quillon-sim: cannot write the capture '%s': %s\n", file, strerror(errno));
		return -1;
	}
	// A short write is a full volume (or a file size limit), not success;
	// the torn file goes.
	const ssize_t written = write(fd, text, used);
	int error = written < 0 ? errno : static_cast<size_t>(written) != used ? ENOSPC : 0;
	if (close(fd) != 0 && error == 0)
		error = errno;
	if (error != 0) {
		unlink(capture);
		fprintf(stderr, "quillon-sim: cannot write the capture '%s': %s\n", file, strerror(error));
		return -1;
	}
	return 0;
}

sim_capture_reader reader;

// Checks that the capture can be read and is one, whole, before anything
// runs: a regular file, never a FIFO or a device that would be waited on.
int check_capture(const char *file)
{
	const int fd = open(capture, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	struct stat info = {};
	if (fd < 0 || fstat(fd, &info) != 0) {
		fprintf(stderr, "quillon-sim: cannot read the capture '%s': %s\n", file, strerror(errno));
		if (fd >= 0)
			close(fd);
		return -1;
	}
	if (!S_ISREG(info.st_mode)) {
		close(fd);
		fprintf(stderr, "quillon-sim: '%s' is not a capture (not a regular file)\n", file);
		return -1;
	}
	sim_capture_read_from(&reader, fd);
	const int fault = sim_capture_check(&reader);
	close(fd);
	if (fault == sim_capture_unreadable)
		fprintf(stderr, "quillon-sim: cannot read the capture '%s': %s\n", file, reader.reason);
	else if (fault == sim_capture_not_one)
		fprintf(stderr, "quillon-sim: '%s' is not a capture (%s)\n", file, reader.reason);
	else if (fault != sim_capture_sound)
		fprintf(stderr, "quillon-sim: the capture '%s' cannot be replayed: %s\n", file,
			reader.reason);
	return fault == sim_capture_sound ? 0 : -1;
}

// Returns true when the library path holds folder: the run is inside one
// that quillon-sim put on the simulated libraries.
bool on_library_path(const char *folder_name)
{
	const char *cursor = getenv("LD_LIBRARY_PATH");
	const char *item = nullptr;
	size_t n = 0;
	while (run_list_next(&cursor, ":;", &item, &n))
		if (n == strlen(folder_name) && memcmp(item, folder_name, n) == 0)
			return true;
	return false;
}

// The replay's state: a file with no name, in TMPDIR, which goes with the
// last process that holds it, so that a replay killed outright leaves
// nothing behind. The command's processes inherit it and reach it by
// their own descriptor, /proc/self/fd/N, each opening it anew to take the
// lock for itself. Where the file system or /proc cannot do that, a named
// file, removed when the command has ended.
bool state_named;

int make_state()
{
	const char *tmp = getenv("TMPDIR");
	const char *folder_name = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
	const int fd = open(folder_name, O_TMPFILE | O_RDWR, 0600);
	if (fd >= 0) {
		snprintf(state, sizeof state, "/proc/self/fd/%d", fd);
		if (access(state, R_OK | W_OK) == 0)
			return 0;
		close(fd);
	}
	snprintf(state, sizeof state, "%s/quillon-sim-replay.XXXXXX", folder_name);
	const int named = mkostemp(state, O_CLOEXEC);
	if (named < 0 || close(named) != 0) {
		fprintf(stderr, "quillon-sim: cannot make the replay's state file in '%s': %s\n", folder_name,
			strerror(errno));
		return -1;
	}
	state_named = true;
	return 0;
}

// Runs the command in a child, waits for it and removes the named state
// file; returns its status, or ends by the signal that ended it. A TERM or
// HUP sent to the runner is passed on; an INT or QUIT, which the terminal
// gives the command too, is not.
int run_and_wait(char *const command[])
{
	unsigned ignored = 0;
	for (int signal : run_passed_on) {
		struct sigaction now = {};
		if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
			ignored |= 1U << signal;
	}
	sigset_t held = {};
	sigset_t before = {};
	sigemptyset(&held);
	sigaddset(&held, SIGCHLD);
	for (int signal : run_passed_on)
		sigaddset(&held, signal);
	sigprocmask(SIG_BLOCK, &held, &before);
	const pid_t child = run_spawn(command, ignored);
	const int status = child > 0 ? run_wait(child, 1U << SIGTERM | 1U << SIGHUP, -1) : -1;
	if (child < 0)
		fprintf(stderr, "quillon-sim: cannot start '%s': %s\n", command[0], strerror(errno));
	unlink(state);
	return status < 0 ? runner_failed : run_end_as(status, &before);
}

} // namespace

int run_command(char *const command[], int, run_mode mode, const char *file, bool apart, bool share_net)
{
	if (!find_self()) {
		fprintf(stderr, "quillon-sim: cannot find its own folder: %s\n", strerror(errno));
		return runner_failed;
	}
	memcpy(runner_path, self, sizeof runner_path);
	*strrchr(self, '/') = '\0';
	snprintf(folder, sizeof folder, "%s/%s", self, QUILLON_SIM_LIBDIR);
	// The loader splits LD_LIBRARY_PATH at : and ; and expands $ORIGIN,
	// $LIB and $PLATFORM: a folder with any of them would silently be
	// another. (LD_PRELOAD, which it also splits at blanks, names the
	// capture layer by its name alone.)
	const char *odd = strpbrk(folder, ":;$");
	if (odd != nullptr) {
		fprintf(stderr,
			"quillon-sim: its folder holds '%c', which the loader reads in a library path: %s\n",
			*odd, folder);
		return runner_failed;
	}
	struct stat info;
	const char capture_layer[] = "capture/libquillon-sim-capture.so";
	const bool capturing = mode == run_mode::capture;
	const char *const capture_layers[] = {capture_layer};
	const char *const *names = capturing ? capture_layers : run_library_names;
	for (size_t i = 0; i < (capturing ? 1U : run_library_count); i++) {
		snprintf(library, sizeof library, "%s/%s", folder, names[i]);
		if (stat(library, &info) != 0 || !S_ISREG(info.st_mode)) {
			fprintf(stderr, "quillon-sim: the %s missing: %s\n",
				capturing ? "capture layer is" : "simulated libraries are", library);
			return runner_failed;
		}
	}

	// The runner's own folder goes first on PATH, so that its tools are
	// found by name wherever it was unpacked.
	if (run_list_prepend("PATH", self, ':') != 0)
		return runner_failed;
	if (mode != run_mode::simulate && !absolute_path(file)) {
		fprintf(stderr, "quillon-sim: cannot find the capture '%s': %s\n", file, strerror(errno));
		return runner_failed;
	}
	// What a prompt shows: the run is on the simulator. Only the run's
	// mark makes a simulated library answer.
	if (mode == run_mode::capture ? unsetenv(sim_active_var) != 0 : setenv(sim_active_var, "1", 1) != 0) {
		fprintf(stderr, "quillon-sim: cannot set %s: %s\n", sim_active_var, strerror(errno));
		return runner_failed;
	}
	if (mode == run_mode::capture) {
		// A run that the user put on the simulator never reaches the
		// adapters, not even through a capture that it starts.
		if (on_library_path(folder) || sim_run_marked()) {
			fprintf(stderr,
				"quillon-sim: --capture inside a run on the simulated adapters would reach "
				"the real ones: capture outside quillon-sim\n");
			return runner_failed;
		}
		if (start_capture(command, file) != 0)
			return runner_failed;
		// The layer is preloaded by its name, found in its own folder,
		// which goes first on the library path and holds nothing else.
		snprintf(library, sizeof library, "%s/capture", folder);
		if (run_list_prepend("LD_PRELOAD", strrchr(capture_layer, '/') + 1, ':') != 0 ||
		    run_list_prepend("LD_LIBRARY_PATH", library, ':') != 0)
			return runner_failed;
		if (setenv(sim_capture_var, capture, 1) != 0) {
			fprintf(stderr, "quillon-sim: cannot set %s: %s\n", sim_capture_var, strerror(errno));
			return runner_failed;
		}
		unsetenv(sim_replay_var);
		return run_exec(command);
	}
	if (mode == run_mode::replay && check_capture(file) != 0)
		return runner_failed;

	if (run_list_prepend("LD_LIBRARY_PATH", folder, ':') != 0)
		return runner_failed;
	unsetenv(sim_capture_var);
	// A run inside a run is the same run: bwrap makes no sandbox inside its
	// own, and the simulated libraries are already in place.
	if (sim_run_marked()) {
		if (mode == run_mode::replay) {
			fprintf(stderr, "quillon-sim: a replay cannot start inside a run on the simulated "
					"adapters: start it outside quillon-sim\n");
			return runner_failed;
		}
		return run_exec(command);
	}
	if (apart) {
		unsetenv(sim_replay_var);
		unsetenv(sim_replay_state_var);
		return run_sandboxed(command, runner_path, folder,
				     mode == run_mode::replay ? capture : nullptr, share_net);
	}
	if (setenv(sim_run_var, "1", 1) != 0) {
		fprintf(stderr, "quillon-sim: cannot set %s: %s\n", sim_run_var, strerror(errno));
		return runner_failed;
	}
	if (mode == run_mode::simulate) {
		unsetenv(sim_replay_var);
		return run_exec(command);
	}

	if (make_state() != 0)
		return runner_failed;
	if (setenv(sim_replay_var, capture, 1) != 0 || setenv(sim_replay_state_var, state, 1) != 0) {
		fprintf(stderr, "quillon-sim: cannot set QUILLON_SIM_REPLAY: %s\n", strerror(errno));
		if (state_named)
			unlink(state);
		return runner_failed;
	}
	// A state file with no name goes with the command's processes.
	if (!state_named) {
		return run_exec(command);
	}
	return run_and_wait(command);
}
