// Linux: starting, waiting, ending, and lists (see run_process.h).
#include "run_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

int run_exec(char *const command[])
{
	execvp(command[0], command);
	const int error = errno;
	fprintf(stderr, "quillon-sim: cannot run '%s': %s\n", command[0], strerror(error));
	return error == ENOENT ? 127 : 126;
}

pid_t run_spawn(char *const command[], unsigned ignored)
{
	const pid_t child = fork();
	if (child != 0)
		return child;
	for (int signal : run_passed_on) {
		struct sigaction disposition = {};
		disposition.sa_handler = (ignored & 1U << signal) != 0 ? SIG_IGN : SIG_DFL;
		sigaction(signal, &disposition, nullptr);
	}
	sigset_t none = {};
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	_exit(run_exec(command));
}

int run_wait(pid_t child, unsigned pass, int control)
{
	sigset_t read_here = {};
	sigemptyset(&read_here);
	sigaddset(&read_here, SIGCHLD);
	for (int signal : run_passed_on)
		if ((pass & 1U << signal) != 0)
			sigaddset(&read_here, signal);
	const int signals = signalfd(-1, &read_here, SFD_CLOEXEC | SFD_NONBLOCK);
	if (signals < 0)
		return -1;
	struct pollfd watched[2] = {{signals, POLLIN, 0}, {control, POLLIN, 0}};
	int status = -1;
	for (bool ended = false; !ended;) {
		if (poll(watched, control >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
			break;
		if (watched[1].revents != 0) {
			unsigned char signal = 0;
			if (read(control, &signal, 1) != 1)
				break;
			kill(child, signal);
		}
		signalfd_siginfo got = {};
		while (read(signals, &got, sizeof got) == static_cast<ssize_t>(sizeof got))
			if (got.ssi_signo != SIGCHLD)
				kill(child, static_cast<int>(got.ssi_signo));
		int reaped = 0;
		for (pid_t gone = waitpid(-1, &reaped, WNOHANG); gone > 0;
		     gone = waitpid(-1, &reaped, WNOHANG))
			if (gone == child) {
				status = reaped;
				ended = true;
			}
	}
	close(signals);
	return status;
}

int run_end_as(int status, const sigset_t *restore)
{
	if (!WIFSIGNALED(status))
		return WEXITSTATUS(status);
	const int signal = WTERMSIG(status);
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

bool run_list_next(const char **cursor, const char *separators, const char **item, size_t *length)
{
	if (*cursor == nullptr)
		return false;
	*item = *cursor;
	*length = strcspn(*cursor, separators);
	*cursor = (*cursor)[*length] != '\0' ? *cursor + *length + 1 : nullptr;
	return true;
}

int run_list_prepend(const char *var, const char *item, char separator)
{
	static char list[65536];
	const char *before = getenv(var);
	const int length = before != nullptr && *before != '\0'
				   ? snprintf(list, sizeof list, "%s%c%s", item, separator, before)
				   : snprintf(list, sizeof list, "%s", item);
	if (length < 0 || static_cast<size_t>(length) >= sizeof list) {
		fprintf(stderr, "quillon-sim: %s is too long to put '%s' first on it\n", var, item);
		return -1;
	}
	if (setenv(var, list, 1) != 0) {
		fprintf(stderr, "quillon-sim: cannot set %s: %s\n", var, strerror(errno));
		return -1;
	}
	return 0;
}
