// O_APPEND makes each write land at the end of the file as one piece, even
// with other processes appending at the same time. The appends also take
// turns on a lock, so that a piece of a line that did not fit can be cut
// off again without touching a line of another writer.
#include "sim_record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

const char sim_record_line_end[] = "\n";

namespace {

int fail(int fd, int error, char *reason, size_t reason_size)
{
	if (fd >= 0)
		close(fd);
	snprintf(reason, reason_size, "%s", strerror(error));
	return -1;
}

} // namespace

int sim_record_append(const char *path, const char *line, size_t len, char *reason, size_t reason_size)
{
	// Opened without waiting: a FIFO that nobody reads is refused at once.
	int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
	if (fd < 0) {
		const int error = errno;
		struct stat st = {};
		if (error == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
			snprintf(reason, reason_size, "a FIFO that nobody reads");
			return -1;
		}
		return fail(-1, error, reason, reason_size);
	}
	// Writing, though, may wait for a FIFO's reader, like any writer.
	if (fcntl(fd, F_SETFL, O_APPEND) != 0)
		return fail(fd, errno, reason, reason_size);

	// Where the lock cannot be had (a FIFO, a device), the write goes ahead
	// alone.
	const bool locked = flock(fd, LOCK_EX) == 0;
	struct stat st = {};
	const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);

	// A line past the file size limit is not written at all: the write
	// would raise SIGXFSZ, which ends the run unless it is ignored.
	rlimit size_limit = {};
	if (regular && getrlimit(RLIMIT_FSIZE, &size_limit) == 0 && size_limit.rlim_cur != RLIM_INFINITY &&
	    static_cast<rlim_t>(st.st_size) + len > size_limit.rlim_cur)
		return fail(fd, EFBIG, reason, reason_size);

	size_t done = 0;
	const off_t start = regular && locked ? st.st_size : -1;
	while (done < len) {
		ssize_t n = write(fd, line + done, len - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// A short write (no space left) tells no reason; the next one
			// does. The piece already written is cut off again, so that
			// the record holds whole lines only: under the lock nobody
			// else has appended since. (On what is not a regular file,
			// nothing can be taken back.)
			const int error = errno;
			const int cut = done > 0 && start >= 0 ? ftruncate(fd, start) : 0;
			static_cast<void>(cut);
			return fail(fd, error, reason, reason_size);
		}
		done += static_cast<size_t>(n);
	}
	if (close(fd) != 0)
		return fail(-1, errno, reason, reason_size);
	return 0;
}
