// Linux: the run as a sandbox of bubblewrap's (see run_sandbox.h).
//
// The runner starts bwrap, which sets the run up and starts the runner's
// init (run_init.cpp) as PID 1 of it; the init starts the command. Three
// pipes join them: bwrap's standard error, read by the runner until the
// run is set up, so that a refusal is said in one line of the runner's;
// the init's reports to the runner (set up, the command's end, a
// failure); and the signals the runner passes on, which the init gives to
// the command. The init takes the user's standard error back before the
// command starts.
#include "run_sandbox.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_command.h"
#include "run_libraries.h"
#include "run_line.h"
#include "sim_run.h"

void run_line_add(run_line *line, const char *word)
{
	const size_t length = strlen(word) + 1;
	if (line->count + 1 >= sizeof line->words / sizeof line->words[0] ||
	    length > sizeof line->text - line->used) {
		line->full = true;
		return;
	}
	char *copy = line->text + line->used;
	memcpy(copy, word, length);
	line->used += length;
	line->words[line->count++] = copy;
	line->words[line->count] = nullptr;
}

int run_end_by(int signal, const sigset_t *restore)
{
	struct sigaction fallback = {};
	fallback.sa_handler = SIG_DFL;
	sigaction(signal, &fallback, nullptr);
	if (restore != nullptr)
		sigprocmask(SIG_SETMASK, restore, nullptr);
	sigset_t only = {};
	sigemptyset(&only);
	sigaddset(&only, signal);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	raise(signal);
	return 128 + signal;
}

void run_line_add2(run_line *line, const char *option, const char *first, const char *second)
{
	run_line_add(line, option);
	run_line_add(line, first);
	if (second != nullptr)
		run_line_add(line, second);
}

namespace {

run_line line;

struct report {
	int kind;
	int value;
};

const auto &passed_on = run_passed_on;

// Whether path is, or lies in, one of the system's own folders, which stay
// read-only in the run: / itself, /usr, /etc, /var and the like, but for
// /var/tmp and /run/user.
bool in_system_folder(const char *path)
{
	if (strcmp(path, "/") == 0)
		return true;
	const char *const writable[] = {"/var/tmp", "/run/user"};
	for (const char *folder : writable) {
		const size_t n = strlen(folder);
		if (strncmp(path, folder, n) == 0 && (path[n] == '\0' || path[n] == '/'))
			return false;
	}
	const char *const system[] = {"/usr",    "/etc", "/boot", "/bin", "/sbin", "/lib", "/lib32", "/lib64",
				      "/libx32", "/opt", "/var",  "/dev", "/proc", "/sys", "/run",   "/efi"};
	for (const char *folder : system) {
		const size_t n = strlen(folder);
		if (strncmp(path, folder, n) == 0 && (path[n] == '\0' || path[n] == '/'))
			return true;
	}
	return false;
}

// The devices of the run's own /dev, which a descriptor may stay open on:
// null, zero, full, random, urandom, tty, ptmx and the terminals' pts.
bool run_device(dev_t device)
{
	const unsigned major_number = major(device);
	const unsigned minor_number = minor(device);
	if (major_number == 1)
		return minor_number == 3 || minor_number == 5 || minor_number == 7 || minor_number == 8 ||
		       minor_number == 9;
	if (major_number == 5)
		return minor_number == 0 || minor_number == 2;
	return major_number >= 136 && major_number <= 143;
}

// The kernel's own file systems, whose files (a driver's bind, a sysctl)
// are reached through a descriptor whatever the run's tree shows.
bool kernel_files(int fd)
{
	struct statfs info = {};
	if (fstatfs(fd, &info) != 0)
		return false;
	const unsigned long kinds[] = {
		0x9fa0,     // proc
		0x62656572, // sysfs
		0x64626720, // debugfs
		0x74726163, // tracefs
		0x62656570, // configfs
		0x73636673, // securityfs
		0xcafe4a11, // bpf
		0x9fa2,     // usbdevfs
		0x27e0eb,   // cgroup
		0x63677270, // cgroup2
	};
	for (unsigned long kind : kinds)
		if (static_cast<unsigned long>(info.f_type) == kind)
			return true;
	return false;
}

// Says why descriptor fd, inherited from outside, would lead out of the
// run, or returns nullptr when it stays inside: a device the run's /dev
// does not have (but the controlling terminal), another file of the
// machine's /dev, a folder (through it the whole tree outside is reached),
// or a file of the kernel's own.
const char *leads_out(int fd, dev_t machine_dev)
{
	struct stat info = {};
	if (fstat(fd, &info) != 0)
		return nullptr;
	if (S_ISCHR(info.st_mode)) {
		pid_t session = 0;
		if (run_device(info.st_rdev) || ioctl(fd, TIOCGSID, &session) == 0)
			return nullptr;
		return "a device the run's /dev does not have";
	}
	if (S_ISBLK(info.st_mode))
		return "a device the run's /dev does not have";
	if (S_ISDIR(info.st_mode))
		return "a folder, through which the tree outside the run is reached";
	if (info.st_dev == machine_dev)
		return "a file of the machine's /dev";
	if (kernel_files(fd))
		return "a file of the kernel's own, which reaches past the run";
	return nullptr;
}

// Refuses a run whose runner was left a descriptor that leads out of it:
// one line naming it and how to close it. Returns 0, or -1.
int check_descriptors()
{
	DIR *fds = opendir("/proc/self/fd");
	int last = -1;
	if (fds == nullptr) {
		struct rlimit limit = {};
		last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
			       ? static_cast<int>(limit.rlim_cur) - 1
			       : 65535;
	}
	// The machine's /dev, where it is a file system of its own: in a
	// chroot it may be a folder of the root's, whose other files are not
	// the kernel's.
	struct stat dev = {};
	struct stat root = {};
	const dev_t machine_dev =
		stat("/dev", &dev) == 0 && stat("/", &root) == 0 && dev.st_dev != root.st_dev
			? dev.st_dev
			: static_cast<dev_t>(-1);
	const dirent *entry = fds != nullptr ? readdir(fds) : nullptr;
	for (int fd = 0; fds != nullptr ? entry != nullptr : fd <= last; fd++) {
		if (fds != nullptr) {
			fd = atoi(entry->d_name);
			const bool skip =
				entry->d_name[0] < '0' || entry->d_name[0] > '9' || fd == dirfd(fds);
			entry = readdir(fds);
			if (skip)
				continue;
		}
		const char *why = leads_out(fd, machine_dev);
		if (why == nullptr)
			continue;
		char link[64];
		char target[PATH_MAX];
		snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
		const ssize_t n = readlink(link, target, sizeof target - 1);
		target[n > 0 ? n : 0] = '\0';
		fprintf(stderr,
			"quillon-sim: descriptor %d, open on '%s', would lead out of the run (%s): close it "
			"for quillon-sim (%d<&-)\n",
			fd, n > 0 ? target : "?", why, fd);
		if (fds != nullptr)
			closedir(fds);
		return -1;
	}
	if (fds != nullptr)
		closedir(fds);
	return 0;
}

// Makes call fail with error where its argument arg, masked with mask, is
// value. Returns 0, or libseccomp's negative error.
int refuse_when(scmp_filter_ctx filter, int error, int call, unsigned arg, uint64_t mask, uint64_t value)
{
	scmp_arg_cmp compared = {};
	compared.arg = arg;
	compared.op = SCMP_CMP_MASKED_EQ;
	compared.datum_a = mask;
	compared.datum_b = value;
	return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call, 1,
				      &compared);
}

// The seccomp filter of the run, as bwrap reads it (a BPF program): ioctl
// TIOCSTI and TIOCLINUX fail with EPERM, so that nothing in the run can
// type into the terminal it shares with the user's shell. Returns its
// descriptor, or -1 after one line.
int make_filter()
{
	scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
	if (filter == nullptr) {
		fprintf(stderr, "quillon-sim: cannot make the run's seccomp filter\n");
		return -1;
	}
	// The other architectures whose programs this kernel runs.
#if defined(__x86_64__) || defined(__i386__)
	const uint32_t others[] = {SCMP_ARCH_X86_64, SCMP_ARCH_X86, SCMP_ARCH_X32};
#elif defined(__aarch64__) || defined(__arm__)
	const uint32_t others[] = {SCMP_ARCH_AARCH64, SCMP_ARCH_ARM};
#else
	const uint32_t others[] = {SCMP_ARCH_NATIVE};
#endif
	for (uint32_t arch : others)
		static_cast<void>(seccomp_arch_add(filter, arch));
	int result = 0;
	const unsigned long requests[] = {TIOCSTI, TIOCLINUX};
	for (unsigned long request : requests)
		if (result == 0)
			result = refuse_when(filter, EPERM, SCMP_SYS(ioctl), 1, 0xffffffffU, request);
	// No user namespace either, in which root would have its powers back
	// (bwrap's --disable-userns needs a user namespace of the run's own,
	// which root's run has not). clone3 hides its flags: it is said to be
	// missing, and the C library falls back to clone.
	const uint64_t new_user = CLONE_NEWUSER;
	if (result == 0)
		result = refuse_when(filter, EPERM, SCMP_SYS(unshare), 0, new_user, new_user);
	if (result == 0)
		result = refuse_when(filter, EPERM, SCMP_SYS(clone), 0, new_user, new_user);
	if (result == 0)
		result = seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0, nullptr);
	// A pipe holds it whole (a few hundred bytes), closed for writing, as
	// bwrap reads it to its end.
	int ends[2] = {-1, -1};
	if (result != 0 || pipe(ends) != 0 || seccomp_export_bpf(filter, ends[1]) != 0) {
		fprintf(stderr, "quillon-sim: cannot make the run's seccomp filter\n");
		for (int fd : ends)
			if (fd >= 0)
				close(fd);
		seccomp_release(filter);
		return -1;
	}
	close(ends[1]);
	seccomp_release(filter);
	return ends[0];
}

// A pipe that holds text and is closed for writing: bwrap copies it into
// a file of the run. Returns its end to read, or -1.
int text_pipe(const char *text)
{
	int ends[2];
	if (pipe(ends) != 0)
		return -1;
	const size_t length = strlen(text);
	const bool written = write(ends[1], text, length) == static_cast<ssize_t>(length);
	close(ends[1]);
	if (!written) {
		close(ends[0]);
		return -1;
	}
	return ends[0];
}

char numbers[8][16];

const char *number(int slot, int value)
{
	snprintf(numbers[slot], sizeof numbers[slot], "%d", value);
	return numbers[slot];
}

// The bwrap line up to the command: the tree, the simulated libraries,
// /dev with the mark (and a replay's files), /proc, the filter.
void build_line(const char *sim_folder, const char *here, const char *capture, int name_fd, int state_fd,
		int filter_fd)
{
	run_line_add(&line, "bwrap");
	// Anyone but root needs a user namespace to make the run; root's run
	// has none, which a chroot would refuse.
	if (geteuid() != 0) {
		run_line_add(&line, "--unshare-user");
		run_line_add(&line, "--disable-userns");
	}
	run_line_add(&line, "--unshare-pid");
	run_line_add(&line, "--die-with-parent");
	run_line_add(&line, "--as-pid-1");
	run_line_add2(&line, "--cap-drop", "ALL");
	run_line_add2(&line, "--ro-bind", "/", "/");
	const char *const writable[] = {"/tmp", "/var/tmp", "/home", "/run/user"};
	for (const char *folder : writable)
		run_line_add2(&line, "--bind-try", folder, folder);
	const char *home = getenv("HOME");
	char resolved[PATH_MAX];
	if (home != nullptr && home[0] == '/' && realpath(home, resolved) != nullptr &&
	    !in_system_folder(resolved))
		run_line_add2(&line, "--bind-try", resolved, resolved);
	if (!in_system_folder(here))
		run_line_add2(&line, "--bind", here, here);
	// Nothing in the run changes the simulator it runs on.
	run_line_add2(&line, "--ro-bind", sim_folder, sim_folder);
	run_line_add2(&line, "--dev", "/dev");
	run_line_add2(&line, "--proc", "/proc");
	run_line_add2(&line, "--ro-bind", "/proc/sys", "/proc/sys");
	const char *const kernel[] = {"/proc/sysrq-trigger", "/proc/irq", "/proc/bus"};
	for (const char *path : kernel)
		run_line_add2(&line, "--ro-bind-try", path, path);
	run_line_add2(&line, "--ro-bind", "/sys", "/sys");
	run_cover_libraries(sim_folder, &line);
	run_line_add2(&line, "--dir", sim_run_marker);
	if (capture != nullptr) {
		run_line_add2(&line, "--ro-bind", capture, sim_run_capture);
		run_line_add2(&line, "--ro-bind-data", number(0, name_fd), sim_run_capture_name);
		run_line_add2(&line, "--bind-data", number(1, state_fd), sim_run_claims);
	}
	run_line_add2(&line, "--remount-ro", "/dev");
	run_line_add2(&line, "--tmpfs", "/dev/shm");
	run_line_add2(&line, "--seccomp", number(2, filter_fd));
	run_line_add(&line, "--");
}

// What bwrap said before the run was set up.
char said[4096];
size_t said_length;

// Reads what bwrap says: kept until the run is set up, then the user's to
// see. Returns false at its end.
bool read_said(int fd, bool started)
{
	char buffer[4096];
	const ssize_t n = read(fd, buffer, sizeof buffer);
	if (n < 0 && errno == EINTR)
		return true;
	if (n <= 0)
		return false;
	if (started) {
		// What standard error cannot take is dropped: the run goes on.
		const ssize_t written = write(2, buffer, static_cast<size_t>(n));
		static_cast<void>(written);
		return true;
	}
	const size_t room = sizeof said - 1 - said_length;
	const size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
	memcpy(said + said_length, buffer, take);
	said_length += take;
	said[said_length] = '\0';
	return true;
}

// An emulator (qemu-user) runs the runner in more than one thread: there
// the run cannot be made (bwrap could not start the runner's init, of
// another architecture), and a child forked before an exec may hang.
bool single_threaded()
{
	DIR *tasks = opendir("/proc/self/task");
	int count = 0;
	if (tasks == nullptr)
		return true;
	for (const dirent *entry = readdir(tasks); entry != nullptr; entry = readdir(tasks))
		if (entry->d_name[0] != '.')
			count++;
	closedir(tasks);
	return count <= 1;
}

} // namespace

int run_sandboxed(char *const command[], const char *self, const char *sim_folder, const char *capture)
{
	if (!single_threaded()) {
		fprintf(stderr,
			"quillon-sim: cannot keep the run apart from the adapters: the runner runs in more "
			"than one thread, as under an emulator (quillon-sim --no-namespace runs it on the "
			"library path alone; see quillon-sim(1))\n");
		return runner_failed;
	}
	if (check_descriptors() != 0)
		return runner_failed;
	char here[PATH_MAX];
	if (getcwd(here, sizeof here) == nullptr || here[0] != '/') {
		fprintf(stderr, "quillon-sim: cannot find the current folder: %s\n", strerror(errno));
		return runner_failed;
	}
	const int filter_fd = make_filter();
	if (filter_fd < 0)
		return runner_failed;
	int name_fd = -1;
	int state_fd = -1;
	if (capture != nullptr && ((name_fd = text_pipe(capture)) < 0 || (state_fd = text_pipe("")) < 0)) {
		fprintf(stderr, "quillon-sim: cannot pass the capture to the run: %s\n", strerror(errno));
		return runner_failed;
	}
	int reports[2];
	int control[2];
	int errors[2];
	const int user_errors = fcntl(2, F_DUPFD, 10);
	if (pipe2(reports, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0 ||
	    pipe2(errors, O_CLOEXEC) != 0 || user_errors < 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		return runner_failed;
	}
	build_line(sim_folder, here, capture, name_fd, state_fd, filter_fd);

	// Which of the signals passed on the command is to ignore, as the
	// runner was started (nohup, a background job of a script).
	unsigned ignored = 0;
	for (int signal : passed_on) {
		struct sigaction now = {};
		if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
			ignored |= 1U << signal;
	}
	char init_reports[16];
	char init_control[16];
	char init_errors[16];
	char init_ignored[16];
	snprintf(init_reports, sizeof init_reports, "%d", reports[1]);
	snprintf(init_control, sizeof init_control, "%d", control[0]);
	snprintf(init_errors, sizeof init_errors, "%d", user_errors);
	snprintf(init_ignored, sizeof init_ignored, "%u", ignored);
	run_line_add(&line, self);
	run_line_add(&line, run_init_word);
	run_line_add(&line, init_reports);
	run_line_add(&line, init_control);
	run_line_add(&line, init_errors);
	run_line_add(&line, init_ignored);
	run_line_add(&line, here);
	for (int i = 0; command[i] != nullptr; i++)
		run_line_add(&line, command[i]);
	if (line.full) {
		fprintf(stderr,
			"quillon-sim: the command and the run's binds are too long for bwrap's line\n");
		return runner_failed;
	}

	// From here the signals passed on are read from a descriptor: one
	// that comes while the run starts is kept until the command is there.
	sigset_t passed = {};
	sigset_t before = {};
	sigemptyset(&passed);
	for (int signal : passed_on)
		sigaddset(&passed, signal);
	sigprocmask(SIG_BLOCK, &passed, &before);
	const int signals = signalfd(-1, &passed, SFD_CLOEXEC);
	if (signals < 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		return runner_failed;
	}
	const pid_t runner = getpid();
	const pid_t sandbox = fork();
	if (sandbox < 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		return runner_failed;
	}
	if (sandbox == 0) {
		// bwrap ends with the runner, and leaves the signals to the init.
		if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != runner)
			_exit(runner_failed);
		struct sigaction ignore = {};
		ignore.sa_handler = SIG_IGN;
		for (int signal : passed_on)
			sigaction(signal, &ignore, nullptr);
		sigprocmask(SIG_SETMASK, &before, nullptr);
		// The init and the replay's files are bwrap's to pass on.
		const int kept[] = {reports[1], control[0], user_errors, filter_fd, name_fd, state_fd};
		for (int fd : kept)
			if (fd >= 0)
				fcntl(fd, F_SETFD, 0);
		if (dup2(errors[1], 2) < 0)
			_exit(runner_failed);
		execvp("bwrap", line.words);
		const int error = errno;
		dprintf(user_errors,
			"quillon-sim: cannot run bwrap, which keeps the run apart from the adapters: %s "
			"(install bubblewrap, or run quillon-sim --no-namespace; see quillon-sim(1))\n",
			strerror(error));
		_exit(runner_failed);
	}
	close(reports[1]);
	close(control[0]);
	close(errors[1]);
	close(user_errors);
	close(filter_fd);
	if (name_fd >= 0)
		close(name_fd);
	if (state_fd >= 0)
		close(state_fd);
	struct sigaction ignore = {};
	ignore.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &ignore, nullptr);

	bool started = false;
	bool ended = false;
	int failed = 0;
	int status = 0;
	unsigned pending = 0;
	struct pollfd watched[3] = {{reports[0], POLLIN, 0}, {errors[0], POLLIN, 0}, {signals, POLLIN, 0}};
	while (watched[0].fd >= 0 || watched[1].fd >= 0) {
		if (poll(watched, 3, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if (watched[2].revents != 0) {
			signalfd_siginfo got = {};
			if (read(signals, &got, sizeof got) == static_cast<ssize_t>(sizeof got)) {
				// One the terminal gave (SI_KERNEL) reached the command
				// too, once it is there.
				if (!started || got.ssi_code != SI_KERNEL)
					pending |= 1U << got.ssi_signo;
			}
		}
		if (watched[1].revents != 0 && !read_said(errors[0], started)) {
			close(errors[0]);
			watched[1].fd = -1;
		}
		if (watched[0].revents != 0) {
			report got = {};
			if (read(reports[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got)) {
				if (got.kind == run_started)
					started = true;
				else if (got.kind == run_ended)
					ended = true, status = got.value;
				else if (got.kind == run_failed)
					failed = got.value;
			} else {
				close(reports[0]);
				watched[0].fd = -1;
			}
		}
		if (started && pending != 0 && !ended) {
			for (int signal : passed_on) {
				const unsigned char byte = static_cast<unsigned char>(signal);
				if ((pending & 1U << signal) != 0 && write(control[1], &byte, 1) != 1)
					break;
			}
			pending = 0;
		}
	}
	close(control[1]);
	close(signals);
	int sandbox_status = 0;
	while (waitpid(sandbox, &sandbox_status, 0) < 0 && errno == EINTR) {
	}
	if (ended) {
		if (WIFSIGNALED(status))
			return run_end_by(WTERMSIG(status), &before);
		return WEXITSTATUS(status);
	}
	// The run did not start, or ended before its command: a signal that
	// came meanwhile ends the runner, as it would have ended the command.
	for (int signal : passed_on)
		if ((pending & 1U << signal) != 0)
			return run_end_by(signal, &before);
	if (failed != 0)
		return failed;
	if (said_length > 0) {
		char *end = strchr(said, '\n');
		if (end != nullptr)
			*end = '\0';
		const char *text = strncmp(said, "bwrap: ", 7) == 0 ? said + 7 : said;
		fprintf(stderr,
			"quillon-sim: cannot keep the run apart from the adapters: bwrap: %s (quillon-sim "
			"--no-namespace runs it on the library path alone; see quillon-sim(1))\n",
			text);
	} else if (started || !WIFEXITED(sandbox_status) || WEXITSTATUS(sandbox_status) != runner_failed) {
		fprintf(stderr, "quillon-sim: the run ended before its command did\n");
	}
	return runner_failed;
}
