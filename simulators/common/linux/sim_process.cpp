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

long sim_read_file(const char *path, char *buffer, size_t size, char *reason, size_t reason_size)
{
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (fd < 0) {
		snprintf(reason, reason_size, "%s", strerror(errno));
		return -1;
	}
	size_t done = 0;
	while (done < size) {
		const ssize_t n = read(fd, buffer + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			snprintf(reason, reason_size, "%s", strerror(errno));
			close(fd);
			return -1;
		}
		if (n == 0)
			break;
		done += static_cast<size_t>(n);
	}
	close(fd);
	return static_cast<long>(done);
}

namespace {

int fail(int fd, char *reason, size_t reason_size)
{
	snprintf(reason, reason_size, "%s", strerror(errno));
	if (fd >= 0)
		close(fd);
	return -1;
}

} // namespace

int sim_claim_run(const char *path, const char *library, char *reason, size_t reason_size)
{
	const int fd = open(path, O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
	if (fd < 0 || flock(fd, LOCK_EX) != 0)
		return fail(fd, reason, reason_size);

	sim_claims claims = sim_claims_of(library);
	char buffer[4096];
	ssize_t n = 0;
	while ((n = read(fd, buffer, sizeof buffer)) > 0)
		sim_claims_read(&claims, buffer, static_cast<size_t>(n));
	if (n < 0)
		return fail(fd, reason, reason_size);

	const ssize_t written = write(fd, claims.line, claims.line_len);
	if (written != static_cast<ssize_t>(claims.line_len)) {
		if (written >= 0)
			errno = ENOSPC;
		return fail(fd, reason, reason_size);
	}
	if (close(fd) != 0)
		return fail(-1, reason, reason_size);
	return claims.count;
}
