// O_APPEND makes each write land at the end of the file as one piece, even
// with other processes appending at the same time.
#include "sim_record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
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

	size_t done = 0;
	off_t start = -1;
	while (done < len) {
		ssize_t n = write(fd, line + done, len - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// A short write (no space left, the file size limit) tells no
			// reason; the next one does. The piece already written is cut
			// off again, so that the record holds whole lines only.
			const int error = errno;
			// (On what is not a regular file, nothing can be taken back.)
			const int cut = start >= 0 ? ftruncate(fd, start) : 0;
			static_cast<void>(cut);
			return fail(fd, error, reason, reason_size);
		}
		if (done == 0 && static_cast<size_t>(n) < len)
			start = lseek(fd, 0, SEEK_CUR) - n;
		done += static_cast<size_t>(n);
	}
	if (close(fd) != 0)
		return fail(-1, errno, reason, reason_size);
	return 0;
}
