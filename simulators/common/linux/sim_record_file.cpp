// O_APPEND makes each write land at the end of the file as one piece, even
// with other processes appending at the same time. The appends also take
// turns on a lock, so that a piece of a line that did not fit can be cut
// off again without touching a line of another writer.
#include "sim_record_file.h"

#include <cerrno>
#include <cstring>

#include "sim_system.h"
#include "sim_text.h"

namespace {

int fail(int fd, const char *why, char *reason, size_t reason_size)
{
	if (fd >= 0)
		sim_close(fd);
	sim_text text = sim_text_in(reason, reason_size);
	sim_text_add(&text, why);
	return -1;
}

// Whether the file at path is a FIFO.
bool is_fifo(const char *path)
{
	const int fd = sim_open(path, O_PATH | O_CLOEXEC);
	mode_t mode = 0;
	unsigned long long size = 0;
	const bool fifo = fd >= 0 && sim_file_status(fd, &mode, &size) == 0 && S_ISFIFO(mode);
	if (fd >= 0)
		sim_close(fd);
	return fifo;
}

} // namespace

int sim_record_append(const char *path, const char *text, size_t text_len, char *reason, size_t reason_size)
{
	// Opened without waiting: a FIFO that nobody reads is refused at once.
	int fd = sim_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
	if (fd < 0) {
		const int error = errno;
		if (error == ENXIO && is_fifo(path))
			return fail(-1, "a FIFO that nobody reads", reason, reason_size);
		return fail(-1, strerror(error), reason, reason_size);
	}
	// Writing, though, may wait for a FIFO's reader, like any writer.
	if (sim_set_flags(fd, O_APPEND) != 0)
		return fail(fd, strerror(errno), reason, reason_size);

	// Where the lock cannot be had (a FIFO, a device), the write goes ahead
	// alone.
	const bool locked = sim_lock_file(fd) == 0;
	mode_t mode = 0;
	unsigned long long size = 0;
	const bool regular = sim_file_status(fd, &mode, &size) == 0 && S_ISREG(mode);

	// A line past the file size limit is not written at all: the write
	// would raise SIGXFSZ, which ends the run unless it is ignored.
	const size_t len = text_len + 1;
	rlimit64 size_limit = {};
	if (regular && sim_file_size_limit(&size_limit) == 0 && size_limit.rlim_cur != RLIM64_INFINITY &&
	    size + len > size_limit.rlim_cur)
		return fail(fd, strerror(EFBIG), reason, reason_size);

	// The text and the line end, in one write.
	char end[] = "\n";
	iovec pieces[2] = {{const_cast<char *>(text), text_len}, {end, 1}};
	size_t done = 0;
	const bool can_cut = regular && locked;
	while (done < len) {
		iovec *rest = done < text_len ? pieces : pieces + 1;
		if (done < text_len) {
			pieces[0].iov_base = const_cast<char *>(text + done);
			pieces[0].iov_len = text_len - done;
		}
		ssize_t n = sim_writev(fd, rest, static_cast<int>(pieces + 2 - rest));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// A short write (no space left) tells no reason; the next one
			// does. The piece already written is cut off again, so that
			// the record holds whole lines only: under the lock nobody
			// else has appended since. (On what is not a regular file,
			// nothing can be taken back.)
			const int error = errno;
			const int cut = done > 0 && can_cut ? sim_truncate(fd, size) : 0;
			static_cast<void>(cut);
			return fail(fd, strerror(error), reason, reason_size);
		}
		done += static_cast<size_t>(n);
	}
	if (sim_close(fd) != 0)
		return fail(-1, strerror(errno), reason, reason_size);
	return 0;
}
