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
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_command.h"
#include "run_libraries.h"
#include "run_line.h"
#include "run_process.h"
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

// Whether path is folder or lies in it.
bool lies_in(const char *path, const char *folder)
{
	const size_t n = strlen(folder);
	return strncmp(path, folder, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// Whether path is, or lies in, one of the system's own folders, which stay
// read-only in the run: / itself, /usr, /etc, /var and the like, but for
// /var/tmp and the removable media some systems mount in /run/media.
bool in_system_folder(const char *path)
{
	if (strcmp(path, "/") == 0)
		return true;
	const char *const users[] = {"/var/tmp", "/run/media"};
	for (const char *folder : users)
		if (lies_in(path, folder))
			return false;
	const char *const system[] = {"/usr",    "/etc", "/boot", "/bin", "/sbin", "/lib", "/lib32", "/lib64",
				      "/libx32", "/opt", "/var",  "/dev", "/proc", "/sys", "/run",   "/efi"};
	for (const char *folder : system)
		if (lies_in(path, folder))
			return true;
	return false;
}

// The devices of the run's own /dev that a descriptor may stay open on:
// null, zero, full, random, urandom and tty.
bool run_device(dev_t device)
{
	const unsigned major_number = major(device);
	const unsigned minor_number = minor(device);
	if (major_number == 1)
		return minor_number == 3 || minor_number == 5 || minor_number == 7 || minor_number == 8 ||
		       minor_number == 9;
	return major_number == 5 && minor_number == 0;
}

// The runner's controlling terminal, or 0 where it has none.
dev_t controlling_terminal()
{
	char stat_line[1024];
	const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	const ssize_t n = read(fd, stat_line, sizeof stat_line - 1);
	close(fd);
	stat_line[n > 0 ? n : 0] = '\0';
	// The name, in parentheses, may hold anything; tty_nr is the fifth
	// field after it: state ppid pgrp session tty_nr.
	const char *after = strrchr(stat_line, ')');
	int terminal = 0;
	if (after == nullptr || sscanf(after + 1, " %*c %*d %*d %*d %d", &terminal) != 1)
		return 0;
	return static_cast<dev_t>(static_cast<unsigned>(terminal));
}

// The kernel's own file systems, whose files (a driver's bind, a sysctl,
// a namespace, a process) are reached through a descriptor whatever the
// run's tree shows.
bool kernel_files(int fd)
{
	struct statfs info = {};
	if (fstatfs(fd, &info) != 0)
		return true;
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
		0x6e736673, // nsfs
		0x50494446, // pidfs
		0x09041934, // anon_inodefs
		0xde5e81e4, // efivarfs
		0x6165676c, // pstore
		0x42494e4d, // binfmt_misc
		0xf97cff8c, // selinuxfs
		0x43415d53, // smackfs
		0x65735543, // fusectl
		0x19800202, // mqueue
		0x1cd1,     // devpts
	};
	for (unsigned long kind : kinds)
		if (static_cast<unsigned long>(info.f_type) == kind)
			return true;
	return false;
}

// Says why descriptor fd, inherited from outside, would lead out of the
// run, or returns nullptr when it is of a kind the run may have: a
// regular file outside the kernel's own file systems and the machine's
// /dev, a pipe, a socket, the controlling terminal, or a device of the
// run's own /dev.
const char *leads_out(int fd, dev_t machine_dev, dev_t terminal)
{
	struct stat info = {};
	if (fstat(fd, &info) != 0)
		return nullptr;
	if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
		return nullptr;
	if (S_ISREG(info.st_mode)) {
		if (info.st_dev == machine_dev)
			return "a file of the machine's /dev";
		if (kernel_files(fd))
			return "a file of the kernel's own, which reaches past the run";
		return nullptr;
	}
	if (S_ISCHR(info.st_mode)) {
		unsigned number = 0;
		if (ioctl(fd, TIOCGPTN, &number) == 0)
			return "the master of a terminal";
		if (run_device(info.st_rdev) || (terminal != 0 && info.st_rdev == terminal))
			return nullptr;
		return "a device the run's /dev does not have";
	}
	if (S_ISDIR(info.st_mode))
		return "a folder, through which the tree outside the run is reached";
	if (S_ISBLK(info.st_mode))
		return "a device the run's /dev does not have";
	return "a kernel object, not a file, pipe, socket or terminal";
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
	const dev_t terminal = controlling_terminal();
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
		const char *why = leads_out(fd, machine_dev, terminal);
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

// The folders that the run has of its own, empty, in place of the
// machine's: the machine's services keep their sockets in /run, and the
// user's programs theirs in /run/user and /tmp.
const char *const own_folders[] = {"/tmp", "/var/tmp", "/run"};

bool in_own_folder(const char *path)
{
	for (const char *folder : own_folders)
		if (lies_in(path, folder))
			return true;
	return false;
}

// Shares with the run, as the user's, the file or folder at path that the
// user named for it, where it lies in one of the run's own folders (else
// it is in the run already, or is one of the system's files). Only an
// existing file is shared, and never one of those folders whole; what
// the run is not to change, read-only.
void share_named(const char *path, const char *at, const char *bind = "--bind")
{
	if (!in_own_folder(at))
		return;
	for (const char *folder : own_folders)
		if (strcmp(at, folder) == 0)
			return;
	run_line_add2(&line, bind, path, at);
}

// The folders of the user's shared whole, writable: the home and the
// current folder, each bound once (bwrap reads the whole mount table at
// each bind).
char shared[2][PATH_MAX];
int shared_count;

bool in_shared_folder(const char *path)
{
	for (int i = 0; i < shared_count; i++)
		if (lies_in(path, shared[i]))
			return true;
	return false;
}

// Shares a folder of the user's whole, unless it is one of the system's,
// one of the run's own folders itself, or lies in one shared already.
void share_folder(const char *path)
{
	if (in_system_folder(path) || in_shared_folder(path))
		return;
	if (in_own_folder(path))
		share_named(path, path);
	else
		run_line_add2(&line, "--bind", path, path);
	snprintf(shared[shared_count++], sizeof shared[0], "%s", path);
}

// Shares the command's own file, where it is named by path: the path the
// run starts it by, at the file it leads to.
void share_command(const char *name)
{
	const char *slash = strrchr(name, '/');
	char file[PATH_MAX];
	char folder[PATH_MAX];
	char at[PATH_MAX + NAME_MAX + 2];
	if (slash == nullptr || realpath(name, file) == nullptr)
		return;
	snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - name), name);
	if (realpath(slash == name ? "/" : folder, at) == nullptr)
		return;
	const size_t n = strlen(at);
	snprintf(at + n, sizeof at - n, "%s", strcmp(at, "/") == 0 ? slash + 1 : slash);
	share_named(file, at);
}

// Shares a file that a setting of the run names (a call record) where it
// lies in one of the run's own folders (a relative name lies in the
// current folder), made empty first where it is not there yet, as the
// simulated library would make it at its first call.
void share_setting_file(const char *var)
{
	const char *value = getenv(var);
	char file[PATH_MAX];
	if (value == nullptr || value[0] != '/' || !in_own_folder(value))
		return;
	const int fd = open(value, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
	if (fd >= 0)
		close(fd);
	if (realpath(value, file) != nullptr)
		share_named(file, file);
}

// Shares, read-only, the folders of LD_LIBRARY_PATH and the files of
// LD_PRELOAD named by path, which the run's programs are to load from,
// where they lie in one of the run's own folders.
void share_libraries(const char *sim_folder)
{
	// Each list, and where the loader splits it.
	const char *const lists[][2] = {{"LD_LIBRARY_PATH", ":;"}, {"LD_PRELOAD", ": "}};
	char path[PATH_MAX];
	char resolved[PATH_MAX];
	for (const auto &list : lists) {
		const char *cursor = getenv(list[0]);
		const char *item = nullptr;
		size_t n = 0;
		while (run_list_next(&cursor, list[1], &item, &n)) {
			if (n == 0 || n >= sizeof path || item[0] != '/')
				continue;
			snprintf(path, sizeof path, "%.*s", static_cast<int>(n), item);
			if (realpath(path, resolved) != nullptr && strcmp(path, sim_folder) != 0)
				share_named(resolved, resolved, "--ro-bind");
		}
	}
}

// A folder of the run's own for what the environment names in one of the
// run's own folders (TMPDIR, XDG_RUNTIME_DIR): made in the run, empty,
// with mode, so that the programs that need it find it.
void make_own(const char *var, const char *mode)
{
	const char *value = getenv(var);
	if (value == nullptr || value[0] != '/' || !in_own_folder(value))
		return;
	run_line_add2(&line, "--perms", mode);
	run_line_add2(&line, "--dir", value);
}

// Whether path is a folder of the machine's (not a link to one).
bool machine_folder(const char *path)
{
	struct stat info = {};
	return lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

char user_runtime[64];

// The bwrap line up to the command: the namespaces, the powers the init
// may have, the tree, the user's folders and files, the simulated
// libraries, /dev with the mark (and a replay's files), /proc.
void build_line(char *const command[], const char *runner_folder, const char *sim_folder, const char *here,
		const char *capture, int name_fd, int state_fd, int preload_fd, bool share_net)
{
	run_line_add(&line, "bwrap");
	// Anyone but root needs a user namespace to make the run; root's run
	// has none, which a chroot would refuse.
	const bool root = geteuid() == 0;
	if (!root) {
		run_line_add(&line, "--unshare-user");
		run_line_add(&line, "--disable-userns");
	}
	run_line_add(&line, "--unshare-pid");
	run_line_add(&line, "--unshare-ipc");
	if (!share_net)
		run_line_add(&line, "--unshare-net");
	run_line_add(&line, "--die-with-parent");
	run_line_add(&line, "--as-pid-1");
	// The init needs these to lay the preload list over /etc and to drop
	// them; root keeps its powers over files (run_init.cpp).
	run_line_add2(&line, "--cap-drop", "ALL");
	const char *const init_caps[] = {"CAP_SYS_ADMIN", "CAP_SETPCAP"};
	const char *const file_caps[] = {"CAP_CHOWN", "CAP_DAC_OVERRIDE", "CAP_DAC_READ_SEARCH",
					 "CAP_FOWNER"};
	for (const char *cap : init_caps)
		run_line_add2(&line, "--cap-add", cap);
	for (const char *cap : file_caps)
		if (root)
			run_line_add2(&line, "--cap-add", cap);
	run_line_add2(&line, "--ro-bind", "/", "/");
	for (const char *folder : own_folders) {
		if (!machine_folder(folder))
			continue;
		run_line_add2(&line, "--perms", strcmp(folder, "/run") == 0 ? "0755" : "1777");
		run_line_add2(&line, "--tmpfs", folder);
	}
	// What programs find in /run: a lock folder for all; with the
	// network, the resolver's settings where /etc/resolv.conf leads there.
	if (machine_folder("/run/lock")) {
		run_line_add2(&line, "--perms", "1777");
		run_line_add2(&line, "--dir", "/run/lock");
	}
	char resolved[PATH_MAX];
	if (share_net && realpath("/etc/resolv.conf", resolved) != nullptr && lies_in(resolved, "/run"))
		run_line_add2(&line, "--ro-bind", resolved, resolved);
	if (getenv("XDG_RUNTIME_DIR") != nullptr) {
		snprintf(user_runtime, sizeof user_runtime, "/run/user/%u", static_cast<unsigned>(getuid()));
		setenv("XDG_RUNTIME_DIR", user_runtime, 1);
	}
	make_own("XDG_RUNTIME_DIR", "0700");
	make_own("TMPDIR", "0700");
	const char *home = getenv("HOME");
	if (home != nullptr && home[0] == '/' && realpath(home, resolved) != nullptr)
		share_folder(resolved);
	share_folder(here);
	share_command(command[0]);
	share_setting_file("QUILLON_SIM_RECORD");
	share_setting_file("QUILLON_VIREO_SIM_RECORD");
	// Nothing in the run changes the simulator it runs on, or the runner,
	// whose folder's tools the run finds by name: read-only where they
	// lie in a folder shared writable (a build in the home) or in one of
	// the run's own (a release unpacked in /tmp).
	const char *const unchanged[] = {sim_folder, runner_folder};
	for (const char *folder : unchanged) {
		if (in_shared_folder(folder))
			run_line_add2(&line, "--ro-bind", folder, folder);
		else
			share_named(folder, folder, "--ro-bind");
	}
	share_libraries(sim_folder);
	run_line_add2(&line, "--dev", "/dev");
	// /sys is the machine's, read-only with the rest of the tree; the
	// init makes /proc/sys read-only (run_init.cpp).
	run_line_add2(&line, "--proc", "/proc");
	run_line_add2(&line, "--dir", sim_run_marker);
	run_cover_libraries(sim_folder, &line);
	char preload_file[64];
	snprintf(preload_file, sizeof preload_file, "%s/ld.so.preload", run_etc_layer);
	run_line_add2(&line, "--perms", "0644");
	run_line_add2(&line, "--file", number(3, preload_fd), preload_file);
	if (capture != nullptr) {
		run_line_add2(&line, "--ro-bind", capture, sim_run_capture);
		run_line_add2(&line, "--ro-bind-data", number(0, name_fd), sim_run_capture_name);
		run_line_add2(&line, "--bind-data", number(1, state_fd), sim_run_claims);
	}
	run_line_add2(&line, "--tmpfs", "/dev/shm");
	run_line_add(&line, "--");
}

// The loader's preload list of the run: the simulated libraries by the
// loader's $LIB, then what the machine's own list holds. Returns a pipe's
// end to read it from, or -1. (Simulated libraries built with a sanitizer
// need its run time loaded before them, which a program that lacks it
// cannot be given: such a build, a test build, preloads none.)
int preload_pipe()
{
	static char text[8192];
	int length = 0;
#ifndef QUILLON_SIM_SANITIZED
	for (const char *name : run_library_names)
		length += snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s/$LIB/%s ",
				   run_preload_folder, name);
	text[length - 1] = '\n';
#endif
	const int fd = open("/etc/ld.so.preload", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (fd >= 0) {
		const ssize_t n = read(fd, text + length, sizeof text - 1 - static_cast<size_t>(length));
		close(fd);
		length += n > 0 ? static_cast<int>(n) : 0;
	}
	text[length] = '\0';
	return text_pipe(text);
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

// Checks that bwrap is at the path the build gave (QUILLON_BWRAP), and
// is not setuid: a setuid bwrap's root-owned child would be out of the
// keeper's reach. Returns 0, or -1 after one line.
int check_bwrap()
{
	struct stat info = {};
	errno = 0;
	if (stat(QUILLON_BWRAP, &info) != 0 || !S_ISREG(info.st_mode) || access(QUILLON_BWRAP, X_OK) != 0) {
		fprintf(stderr,
			"quillon-sim: cannot run bwrap (%s), which keeps the run apart from the adapters: %s "
			"(install bubblewrap, or run quillon-sim --no-namespace; see quillon-sim(1))\n",
			QUILLON_BWRAP, errno != 0 ? strerror(errno) : "not a program");
		return -1;
	}
	if ((info.st_mode & S_ISUID) != 0) {
		fprintf(stderr,
			"quillon-sim: cannot keep the run apart from the adapters: bwrap (%s) is setuid, "
			"which the run does not use (install it without the setuid bit, or run quillon-sim "
			"--no-namespace; see quillon-sim(1))\n",
			QUILLON_BWRAP);
		return -1;
	}
	return 0;
}

// Ends what is left of the run: bwrap (unless it was reaped, 0), and
// what of its children came to the keeper when it ended (bwrap's own
// child, which waits for bwrap before it can arm its end with it), each
// killed and reaped.
void end_all(pid_t bwrap)
{
	if (bwrap > 0)
		kill(bwrap, SIGKILL);
	char path[64];
	snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
	for (;;) {
		char list[4096];
		const int fd = open(path, O_RDONLY | O_CLOEXEC);
		const ssize_t n = fd >= 0 ? read(fd, list, sizeof list - 1) : -1;
		if (fd >= 0)
			close(fd);
		list[n > 0 ? n : 0] = '\0';
		for (char *p = list; *p != '\0';) {
			char *end = nullptr;
			const long child = strtol(p, &end, 10);
			if (end == p)
				break;
			if (child > 0)
				kill(static_cast<pid_t>(child), SIGKILL);
			p = end;
		}
		if (waitpid(-1, nullptr, 0) < 0 && errno != EINTR)
			return;
	}
}

// The keeper: bwrap's parent, which the runner starts, and which stays to
// end the whole run whenever the runner or bwrap ends, however. It holds
// nothing of the run's but the pipe that tells the runner is there.
// Returns bwrap's status.
int keep_run(pid_t bwrap, int alive)
{
	if (close_range(0, static_cast<unsigned>(alive) - 1, 0) != 0 ||
	    close_range(static_cast<unsigned>(alive) + 1, ~0U, 0) != 0) {
		end_all(bwrap);
		return runner_failed;
	}
	const int bwrap_ended = static_cast<int>(syscall(SYS_pidfd_open, bwrap, 0));
	struct pollfd watched[2] = {{alive, POLLIN, 0}, {bwrap_ended, POLLIN, 0}};
	while (bwrap_ended >= 0 && (poll(watched, 2, -1) >= 0 || errno == EINTR)) {
		if (watched[0].revents != 0)
			break;
		int status = 0;
		if (watched[1].revents != 0 && waitpid(bwrap, &status, 0) == bwrap) {
			end_all(0);
			return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		}
	}
	// The runner has ended.
	end_all(bwrap);
	return runner_failed;
}

} // namespace

int run_sandboxed(char *const command[], const char *self, const char *sim_folder, const char *capture,
		  bool share_net)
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
	const int preload_fd = preload_pipe();
	if (preload_fd < 0) {
		fprintf(stderr, "quillon-sim: cannot pass the preload list to the run: %s\n",
			strerror(errno));
		return runner_failed;
	}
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
	char runner_folder[PATH_MAX];
	snprintf(runner_folder, sizeof runner_folder, "%s", self);
	*strrchr(runner_folder, '/') = '\0';
	build_line(command, runner_folder, sim_folder, here, capture, name_fd, state_fd, preload_fd,
		   share_net);

	// Which of the signals passed on the command is to ignore, as the
	// runner was started (nohup, a background job of a script).
	unsigned ignored = 0;
	for (int signal : run_passed_on) {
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
	if (check_bwrap() != 0)
		return runner_failed;

	// From here the signals passed on are read from a descriptor: one
	// that comes while the run starts is kept until the command is there.
	sigset_t passed = {};
	sigset_t before = {};
	sigemptyset(&passed);
	for (int signal : run_passed_on)
		sigaddset(&passed, signal);
	sigprocmask(SIG_BLOCK, &passed, &before);
	const int signals = signalfd(-1, &passed, SFD_CLOEXEC);
	if (signals < 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		return runner_failed;
	}
	// The keeper knows the runner is there by this pipe, whose other end
	// only the runner holds.
	int alive[2];
	if (pipe2(alive, O_CLOEXEC) != 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		return runner_failed;
	}
	const pid_t sandbox = fork();
	if (sandbox < 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		return runner_failed;
	}
	if (sandbox == 0) {
		// The keeper, and bwrap, leave the signals to the init.
		struct sigaction ignore = {};
		ignore.sa_handler = SIG_IGN;
		for (int signal : run_passed_on)
			sigaction(signal, &ignore, nullptr);
		sigprocmask(SIG_SETMASK, &before, nullptr);
		prctl(PR_SET_CHILD_SUBREAPER, 1);
		const pid_t keeper = getpid();
		const pid_t bwrap = fork();
		if (bwrap == 0) {
			// bwrap ends with the keeper.
			if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != keeper)
				_exit(runner_failed);
			// The init and the replay's files are bwrap's to pass on.
			const int kept[] = {reports[1], control[0], user_errors,
					    preload_fd, name_fd,    state_fd};
			for (int fd : kept)
				if (fd >= 0)
					fcntl(fd, F_SETFD, 0);
			if (dup2(errors[1], 2) < 0)
				_exit(runner_failed);
			execv(QUILLON_BWRAP, line.words);
			dprintf(user_errors, "quillon-sim: cannot run bwrap (%s): %s\n", QUILLON_BWRAP,
				strerror(errno));
			_exit(runner_failed);
		}
		_exit(keep_run(bwrap, alive[0]));
	}
	close(alive[0]);
	close(reports[1]);
	close(control[0]);
	close(errors[1]);
	close(user_errors);
	close(preload_fd);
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
			for (int signal : run_passed_on) {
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
		return run_end_as(status, &before);
	}
	// The run did not start, or ended before its command: a signal that
	// came meanwhile ends the runner, as it would have ended the command.
	for (int signal : run_passed_on)
		if ((pending & 1U << signal) != 0)
			return run_end_as(signal, &before); // the status of a program it ended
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
