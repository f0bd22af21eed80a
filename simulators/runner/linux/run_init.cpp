// Linux: the run's init, PID 1 of the run's PID namespace (see
// run_sandbox.h). It does what bwrap does not: it puts the simulated
// libraries before every other copy (the loader's preload list, in an
// overlay of /etc), drops the powers it needed for that, loads the run's
// seccomp filter, starts the command in the current folder, gives it the
// signals the runner passes on, reaps every orphan of the run and reports
// the command's end to the runner. It ends, and with it the whole run,
// when the command ends or the runner does. Nothing of the run can trace
// it, read its memory or open its descriptors: it is not dumpable.
//
//   quillon-sim --run-init REPORTS CONTROL ERRORS IGNORED FOLDER COMMAND...
#include "run_sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "run_command.h"
#include "run_process.h"
#include "sim_run.h"

namespace {

void send_report(int fd, int kind, int value)
{
	const int words[2] = {kind, value};
	// The runner gone, the run ends with it: nothing is left to tell.
	if (write(fd, words, sizeof words) != static_cast<ssize_t>(sizeof words))
		return;
}

// The mounts below /etc (a container's hosts and resolv.conf, the test's
// loader cache), each held by a descriptor, so that they can be put back
// over the overlay, which would hide them; those below another are put
// back with it.
const int max_held = 32;
int held_fds[max_held];
char held_at[max_held][256];
int held_count;

int hold_etc_mounts()
{
	FILE *mounts = fopen("/proc/self/mountinfo", "re");
	if (mounts == nullptr)
		return -1;
	char line[4096];
	char at[256];
	while (fgets(line, sizeof line, mounts) != nullptr) {
		// ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ..., blanks and the like
		// written as \ooo.
		char escaped[256];
		if (sscanf(line, "%*s %*s %*s %*s %255s", escaped) != 1 || strncmp(escaped, "/etc/", 5) != 0)
			continue;
		size_t n = 0;
		for (const char *c = escaped; *c != '\0' && n + 1 < sizeof at; c++, n++) {
			unsigned code = 0;
			if (c[0] == '\\' && sscanf(c + 1, "%3o", &code) == 1) {
				at[n] = static_cast<char>(code);
				c += 3;
			} else {
				at[n] = *c;
			}
		}
		at[n] = '\0';
		bool below = false;
		for (int i = 0; i < held_count && !below; i++) {
			const size_t length = strlen(held_at[i]);
			below = strncmp(at, held_at[i], length) == 0 && at[length] == '/';
		}
		if (below || held_count >= max_held)
			continue;
		const int fd = open(at, O_PATH | O_CLOEXEC | O_NOFOLLOW);
		if (fd < 0)
			continue;
		held_fds[held_count] = fd;
		snprintf(held_at[held_count++], sizeof held_at[0], "%s", at);
	}
	fclose(mounts);
	return 0;
}

// The loader's preload list of the run, with the simulated libraries,
// which bwrap left in the run's /dev: laid over the machine's /etc,
// read-only, so that every program of the run loads them before any copy
// of the platform's its library path or run path would find. In a mount
// namespace of the init's own: a user's run has no power over bwrap's,
// which belongs to the user namespace outside the run's.
// Returns 0, or -1 after one line.
int put_preload()
{
	bool laid = unshare(CLONE_NEWNS) == 0 && hold_etc_mounts() == 0 &&
		    mount("overlay", "/etc", "overlay", MS_RDONLY | MS_NOSUID | MS_NODEV,
			  "lowerdir=" RUN_ETC_LAYER ":/etc") == 0;
	// The kernel lays no overlay for a user over mounts it could not see
	// below.
	if (!laid && errno == EINVAL && held_count > 0 && getuid() != 0) {
		fprintf(stderr,
			"quillon-sim: cannot put the simulated libraries first in the run: the machine's "
			"/etc "
			"has mounts of its own (%s), over which only root's run can lay the loader's preload "
			"list (run it as root, or with --no-namespace; see quillon-sim(1))\n",
			held_at[0]);
		return -1;
	}
	char from[64];
	for (int i = 0; laid && i < held_count; i++) {
		snprintf(from, sizeof from, "/proc/self/fd/%d", held_fds[i]);
		laid = mount(from, held_at[i], nullptr, MS_BIND | MS_REC, nullptr) == 0;
		close(held_fds[i]);
	}
	if (!laid) {
		fprintf(stderr,
			"quillon-sim: cannot put the simulated libraries first in the run (an overlay of "
			"/etc): %s\n",
			strerror(errno));
		return -1;
	}
	return 0;
}

// Remounts path read-only, keeping its other flags, which a user's run
// may not drop. Returns 0, or -1.
int remount_read_only(const char *path)
{
	struct statvfs info = {};
	if (statvfs(path, &info) != 0)
		return -1;
	const unsigned long kept[][2] = {{ST_NOSUID, MS_NOSUID},         {ST_NODEV, MS_NODEV},
					 {ST_NOEXEC, MS_NOEXEC},         {ST_NOATIME, MS_NOATIME},
					 {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
	unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
	for (const auto &flag : kept)
		if ((info.f_flag & flag[0]) != 0)
			flags |= flag[1];
	return mount(nullptr, path, nullptr, flags, nullptr);
}

// Makes read-only what the run is not to change and bwrap leaves
// writable: the kernel's settings (bwrap's /proc/sys, in a network
// namespace of the run's own; it covers /proc/irq and /proc/bus itself),
// /proc/sysrq-trigger where the kernel has it, and the run's /dev, which
// holds the run's mark and its preload list (its devices, mounts of their
// own, stay as they are). A call or two for each, where each of bwrap's
// binds would read the whole mount table. Returns 0, or -1 after one line.
int lock_down()
{
	const char *const paths[] = {"/proc/sys", "/proc/sysrq-trigger", "/dev"};
	for (const char *path : paths) {
		const bool bind = strcmp(path, "/dev") != 0;
		if (bind && access(path, F_OK) != 0)
			continue;
		if ((bind && mount(path, path, nullptr, MS_BIND, nullptr) != 0) ||
		    remount_read_only(path) != 0) {
			fprintf(stderr, "quillon-sim: cannot make %s read-only in the run: %s\n", path,
				strerror(errno));
			return -1;
		}
	}
	return 0;
}

// Keeps of root's powers those over files (reading, searching and writing
// past the modes, owners and modes of what it makes), and of a user's
// none; no program started later can have more.
int drop_powers()
{
	const uint64_t keep = getuid() != 0 ? 0
					    : (uint64_t{1} << CAP_CHOWN) | (uint64_t{1} << CAP_DAC_OVERRIDE) |
						      (uint64_t{1} << CAP_DAC_READ_SEARCH) |
						      (uint64_t{1} << CAP_FOWNER);
	for (int cap = 0; cap < 64; cap++)
		if ((keep & uint64_t{1} << cap) == 0 && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 &&
		    errno != EINVAL)
			return -1;
	if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
		return -1;
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[2] = {};
	for (int i = 0; i < 2; i++) {
		const auto word = static_cast<uint32_t>(keep >> (32 * i));
		data[i].effective = data[i].permitted = data[i].inheritable = word;
	}
	return static_cast<int>(syscall(SYS_capset, &header, data));
}

// Fails the run before its command starts, after one line.
int fail(int reports, const char *what)
{
	fprintf(stderr, "quillon-sim: %s: %s\n", what, strerror(errno));
	send_report(reports, run_failed, runner_failed);
	return runner_failed;
}

} // namespace

int run_init(int argc, char *argv[])
{
	if (argc < 6 || getpid() != 1) {
		fprintf(stderr, "quillon-sim: %s is the run's own\n", run_init_word);
		return runner_failed;
	}
	prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
	const int reports = atoi(argv[0]);
	const int control = atoi(argv[1]);
	const int errors = atoi(argv[2]);
	const unsigned ignored = static_cast<unsigned>(strtoul(argv[3], nullptr, 10));
	const char *folder = argv[4];
	char **command = argv + 5;
	if (dup2(errors, 2) < 0)
		return runner_failed;
	close(errors);
	fcntl(reports, F_SETFD, FD_CLOEXEC);
	fcntl(control, F_SETFD, FD_CLOEXEC);

	// The signals passed on are held for the command, which takes them
	// once it has its own dispositions back; the end of a child is read.
	sigset_t held = {};
	sigemptyset(&held);
	sigaddset(&held, SIGCHLD);
	for (int signal : run_passed_on)
		sigaddset(&held, signal);
	sigprocmask(SIG_BLOCK, &held, nullptr);
	if (put_preload() != 0 || lock_down() != 0) {
		send_report(reports, run_failed, runner_failed);
		return runner_failed;
	}
	if (drop_powers() != 0)
		return fail(reports, "cannot drop the run's powers");
	if (run_load_filter() != 0)
		return fail(reports, "cannot load the run's seccomp filter");
	if (chdir(folder) != 0) {
		fprintf(stderr,
			"quillon-sim: the current folder '%s' is not in the run (%s): start it from another "
			"folder\n",
			folder, strerror(errno));
		send_report(reports, run_failed, runner_failed);
		return runner_failed;
	}
	// The runner is gone already (only it holds the other end): nothing
	// is started.
	struct pollfd runner_gone = {control, POLLIN, 0};
	if (poll(&runner_gone, 1, 0) != 0)
		return runner_failed;
	const pid_t child = run_spawn(command, ignored);
	if (child < 0)
		return fail(reports, "cannot start the command");
	send_report(reports, run_started, 0);
	// Its end closed, the runner has ended: so does the run, all of it,
	// as its PID 1 returns.
	const int status = run_wait(child, 0, control);
	if (status < 0)
		return runner_failed;
	send_report(reports, run_ended, status);
	return 0;
}
