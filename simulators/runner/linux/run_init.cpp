// Linux: the run's init, PID 1 of the run's PID namespace (see
// run_sandbox.h): it takes the user's standard error back from bwrap,
// enters the current folder, starts the command, gives it the signals the
// runner passes on, reaps every orphan of the run and reports the
// command's end to the runner. When it returns, the kernel ends whatever
// else still runs in the run.
//
//   quillon-sim --run-init REPORTS CONTROL ERRORS IGNORED FOLDER COMMAND...
#include "run_sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_command.h"

namespace {

const auto &passed_on = run_passed_on;

void send_report(int fd, int kind, int value)
{
	const int words[2] = {kind, value};
	// The runner gone, the run ends with it: nothing is left to tell.
	if (write(fd, words, sizeof words) != static_cast<ssize_t>(sizeof words))
		return;
}

} // namespace

int run_init(int argc, char *argv[])
{
	if (argc < 6 || getpid() != 1) {
		fprintf(stderr, "quillon-sim: %s is the run's own\n", run_init_word);
		return runner_failed;
	}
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
	for (int signal : passed_on)
		sigaddset(&held, signal);
	sigprocmask(SIG_BLOCK, &held, nullptr);
	sigset_t ends = {};
	sigemptyset(&ends);
	sigaddset(&ends, SIGCHLD);
	const int children = signalfd(-1, &ends, SFD_CLOEXEC);
	if (children < 0) {
		fprintf(stderr, "quillon-sim: cannot start the run: %s\n", strerror(errno));
		send_report(reports, run_failed, runner_failed);
		return runner_failed;
	}
	if (chdir(folder) != 0) {
		fprintf(stderr,
			"quillon-sim: the current folder '%s' is not in the run (%s): start it from another "
			"folder\n",
			folder, strerror(errno));
		send_report(reports, run_failed, runner_failed);
		return runner_failed;
	}
	const pid_t child = fork();
	if (child < 0) {
		fprintf(stderr, "quillon-sim: cannot start '%s': %s\n", command[0], strerror(errno));
		send_report(reports, run_failed, runner_failed);
		return runner_failed;
	}
	if (child == 0) {
		for (int signal : passed_on) {
			struct sigaction disposition = {};
			disposition.sa_handler = (ignored & 1U << signal) != 0 ? SIG_IGN : SIG_DFL;
			sigaction(signal, &disposition, nullptr);
		}
		sigset_t none = {};
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		execvp(command[0], command);
		const int error = errno;
		fprintf(stderr, "quillon-sim: cannot run '%s': %s\n", command[0], strerror(error));
		_exit(error == ENOENT ? 127 : 126);
	}
	send_report(reports, run_started, 0);

	struct pollfd watched[2] = {{children, POLLIN, 0}, {control, POLLIN, 0}};
	for (;;) {
		if (poll(watched, 2, -1) < 0 && errno != EINTR)
			break;
		if (watched[1].revents != 0) {
			unsigned char signal = 0;
			if (read(control, &signal, 1) == 1)
				kill(child, signal);
			else
				watched[1].fd = -1;
		}
		if (watched[0].revents == 0)
			continue;
		signalfd_siginfo got = {};
		if (read(children, &got, sizeof got) < 0 && errno != EAGAIN && errno != EINTR)
			break;
		int status = 0;
		for (pid_t ended = waitpid(-1, &status, WNOHANG); ended > 0;
		     ended = waitpid(-1, &status, WNOHANG)) {
			if (ended == child) {
				send_report(reports, run_ended, status);
				return 0;
			}
		}
	}
	send_report(reports, run_failed, runner_failed);
	return runner_failed;
}
