/*
 * peak_rss: runs a program and prints its peak resident memory in KiB on
 * standard error, after the program's own output. Address space layout
 * randomisation is turned off for the program, so that where its pages
 * fall, and thus how many are touched, is the same on every run.
 *
 * Usage: peak_rss program [argument ...]
 */
#include <stdio.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
	struct rusage usage;
	int status = 0;
	pid_t pid;

	if (argc < 2) {
		fprintf(stderr, "usage: peak_rss program [argument ...]\n");
		return 2;
	}
	pid = fork();
	if (pid < 0) {
		perror("peak_rss: fork");
		return 2;
	}
	if (pid == 0) {
		personality(ADDR_NO_RANDOMIZE);
		execv(argv[1], argv + 1);
		perror("peak_rss: exec");
		_exit(127);
	}
	if (wait4(pid, &status, 0, &usage) != pid) {
		perror("peak_rss: wait");
		return 2;
	}
	fprintf(stderr, "%ld\n", usage.ru_maxrss);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
