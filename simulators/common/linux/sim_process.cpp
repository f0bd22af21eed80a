/*
 * Serves the process's number, name and arguments, reads files at an offset, and claims runs in a
 * shared state file. A constructor stores the arguments before main, and later callers get them
 * from two statics. What can fail returns -1 with errno's text in the caller's reason buffer.
 */
#include "sim_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

unsigned long sim_process_id()
{
	return static_cast<unsigned long>(getpid());
}

const char *sim_program_name()
{
	return program_invocation_short_name;
}

namespace {

int saved_count;
char **saved_arguments;

// glibc hands each shared object's constructors the program's arguments,
// in the simulated libraries and in the capture layer alike.
__attribute__((constructor)) void keep_arguments(int argc, char **argv, char **)
{
	// The program's name is skipped: argc 2 gives a count of 1. With argc 0, argv + 1 would lie
	// past the terminating null.
	saved_count = argc > 0 ? argc - 1 : 0;
	saved_arguments = argc > 0 ? argv + 1 : nullptr;
}

} // namespace

const char *const *sim_program_arguments(int *count)
{
	*count = saved_count;
	return saved_arguments;
}

sim_file sim_file_open(const char *path, char *reason, size_t reason_size)
{
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		snprintf(reason, reason_size, "%s", strerror(errno));
	return fd;
}

long sim_file_read_at(sim_file file, long long offset, char *buffer, size_t size, char *reason,
		      size_t reason_size)
{
	for (;;) {
		const ssize_t n = pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
		if (n >= 0)
			return static_cast<long>(n);
		if (errno != EINTR) {
			snprintf(reason, reason_size, "%s", strerror(errno));
			return -1;
		}
	}
}

void sim_file_close(sim_file file)
{
	close(static_cast<int>(file));
}

namespace {

int fail(int fd, char *reason, size_t reason_size)
{
	// The reason is taken before close, which may change errno.
	snprintf(reason, reason_size, "%s", strerror(errno));
	if (fd >= 0)
		close(fd);
	return -1;
}

} // namespace

int sim_claim_run(const char *path, sim_claims *claims, char *reason, size_t reason_size)
{
	// The lock is held from before the count until close, so two processes cannot count the same
	// claims and both append.
	const int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
	if (fd < 0 || flock(fd, LOCK_EX) != 0)
		return fail(fd, reason, reason_size);

	char buffer[4096];
	ssize_t n = 0;
	while ((n = read(fd, buffer, sizeof buffer)) > 0)
		sim_claims_read(claims, buffer, static_cast<size_t>(n));
	if (n < 0)
		return fail(fd, reason, reason_size);

	const ssize_t written = write(fd, claims->line, claims->line_len);
	if (written != static_cast<ssize_t>(claims->line_len)) {
		// A short write sets no errno, so a full disk is reported.
		if (written >= 0)
			errno = ENOSPC;
		return fail(fd, reason, reason_size);
	}
	if (close(fd) != 0)
		return fail(-1, reason, reason_size);
	return claims->count;
}
