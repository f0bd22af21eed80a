#include "sim_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "sim_system.h"

unsigned long sim_process_id()
{
	return sim_getpid();
}

namespace {

const char *saved_name = "";
int saved_count;
char **saved_arguments;

// glibc hands each shared object's constructors the program's arguments,
// in the simulated libraries and in the capture layer alike. The name is
// what follows the last slash of the first, as glibc's
// program_invocation_short_name.
__attribute__((constructor)) void keep_arguments(int argc, char **argv, char **)
{
	if (argc > 0 && argv[0] != nullptr) {
		saved_name = argv[0];
		for (const char *p = argv[0]; *p != '\0'; p++)
			if (*p == '/')
				saved_name = p + 1;
	}
	saved_count = argc > 0 ? argc - 1 : 0;
	saved_arguments = argc > 0 ? argv + 1 : nullptr;
}

} // namespace

const char *sim_program_name()
{
	return saved_name;
}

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

sim_file sim_state_open(const char *path, char *reason, size_t reason_size)
{
	const int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
	if (fd >= 0 && flock(fd, LOCK_EX) == 0)
		return fd;
	snprintf(reason, reason_size, "%s", strerror(errno));
	if (fd >= 0)
		close(fd);
	return sim_no_file;
}

int sim_file_write_at(sim_file file, long long offset, const char *data, size_t len, char *reason,
		      size_t reason_size)
{
	ssize_t written = 0;
	do
		written = pwrite(static_cast<int>(file), data, len, static_cast<off_t>(offset));
	while (written < 0 && errno == EINTR);
	if (written == static_cast<ssize_t>(len))
		return 0;
	snprintf(reason, reason_size, "%s", strerror(written < 0 ? errno : ENOSPC));
	return -1;
}

int sim_state_close(sim_file file, char *reason, size_t reason_size)
{
	if (close(static_cast<int>(file)) == 0)
		return 0;
	snprintf(reason, reason_size, "%s", strerror(errno));
	return -1;
}
