// Preloaded into a program under test: a file system that misbehaves, for
// regular files other than the standard streams, as the variables say. The
// calls are seen as the C library's functions and as syscall(2)'s, which
// the simulators' record writer makes.
//   QUILLON_TEST_SHORT_WRITE=N  the first write (or writev) writes only N bytes of its
//                               line and succeeds, and the next fails with
//                               ENOSPC: a volume that fills in the middle of
//                               a line. Later writes pass.
//   QUILLON_TEST_FAULT=lock     flock and fcntl's locks fail with ENOLCK: no
//                               locks here.
//   QUILLON_TEST_FAULT=mode     fcntl(F_SETFL) fails with EINVAL.
//   QUILLON_TEST_FAULT=close    close closes and then fails with EIO, as a
//                               network file system that lost the write.
//   QUILLON_TEST_FAIL_WRITE=N[:END]
//                               the Nth write (writev, pwrite) to a file whose name ends with
//                               END (".capture" if none is given) fails with
//                               ENOSPC; a file with no name ends with
//                               " (deleted)".
//   QUILLON_TEST_FAIL_READ=N    the Nth pread of a regular file, and every
//                               one after it, fails with EIO: a disk that
//                               fails in the middle of a file.
#define _GNU_SOURCE // NOLINT(bugprone-reserved-identifier): for RTLD_NEXT
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int writes_seen;
static int capture_writes;
static int reads_seen;

// Returns 1 when fd is a file whose name ends with end.
static int file_named(int fd, const char *end)
{
	char link[64];
	char name[4096];
	const ssize_t end_len = (ssize_t)strlen(end);
	snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	ssize_t n = readlink(link, name, sizeof name - 1);
	return n >= end_len && memcmp(name + n - end_len, end, (size_t)end_len) == 0;
}

static int regular_file(int fd)
{
	struct stat st;
	return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

static int fault_is(const char *name)
{
	const char *fault = getenv("QUILLON_TEST_FAULT");
	return fault != NULL && strcmp(fault, name) == 0;
}

// Returns 1 when this write to fd is the one QUILLON_TEST_FAIL_WRITE fails.
static int write_fails(int fd)
{
	const char *failing = getenv("QUILLON_TEST_FAIL_WRITE");
	const char *end = failing != NULL ? strchr(failing, ':') : NULL;
	if (failing == NULL || !regular_file(fd) || !file_named(fd, end != NULL ? end + 1 : ".capture") ||
	    ++capture_writes != atoi(failing))
		return 0;
	errno = ENOSPC;
	return 1;
}

// Of a write of count bytes to fd, how many QUILLON_TEST_SHORT_WRITE lets
// through: all of them, fewer at its first write, or none at its second,
// which fails with ENOSPC (-1).
static ssize_t short_write(int fd, size_t count)
{
	const char *setting = getenv("QUILLON_TEST_SHORT_WRITE");

	if (setting == NULL || writes_seen >= 2 || !regular_file(fd))
		return (ssize_t)count;
	writes_seen++;
	if (writes_seen == 2) {
		errno = ENOSPC;
		return -1;
	}
	const size_t piece = strtoul(setting, NULL, 10);
	return (ssize_t)(piece < count ? piece : count);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t write(int fd, const void *buf, size_t count)
{
	static ssize_t (*real_write)(int, const void *, size_t);

	if (real_write == NULL)
		*(void **)&real_write = dlsym(RTLD_NEXT, "write");
	if (write_fails(fd))
		return -1;
	const ssize_t allowed = short_write(fd, count);
	return allowed < 0 ? -1 : real_write(fd, buf, (size_t)allowed);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t writev(int fd, const struct iovec *iov, int iovcnt)
{
	static ssize_t (*real_writev)(int, const struct iovec *, int);

	if (real_writev == NULL)
		*(void **)&real_writev = dlsym(RTLD_NEXT, "writev");
	if (write_fails(fd))
		return -1;
	size_t total = 0;
	for (int i = 0; i < iovcnt; i++)
		total += iov[i].iov_len;
	const ssize_t allowed = short_write(fd, total);
	if (allowed < 0)
		return -1;
	if ((size_t)allowed == total || iovcnt > 16)
		return real_writev(fd, iov, iovcnt);
	// The first bytes of the pieces, as one shorter write.
	struct iovec first[16];
	size_t left = (size_t)allowed;
	int count = 0;
	for (; count < iovcnt && left > 0; count++) {
		first[count] = iov[count];
		if (first[count].iov_len > left)
			first[count].iov_len = left;
		left -= first[count].iov_len;
	}
	return real_writev(fd, first, count);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int flock(int fd, int operation)
{
	static int (*real_flock)(int, int);

	if (real_flock == NULL)
		*(void **)&real_flock = dlsym(RTLD_NEXT, "flock");
	if (fault_is("lock") && regular_file(fd)) {
		errno = ENOLCK;
		return -1;
	}
	return real_flock(fd, operation);
}

static int faulty_fcntl(const char *name, int fd, int cmd, long arg)
{
	int (*real_fcntl)(int, int, ...) = NULL;

	*(void **)&real_fcntl = dlsym(RTLD_NEXT, name);
	if (cmd == F_SETFL && fault_is("mode") && regular_file(fd)) {
		errno = EINVAL;
		return -1;
	}
	if ((cmd == F_SETLKW || cmd == F_OFD_SETLKW) && fault_is("lock") && regular_file(fd)) {
		errno = ENOLCK;
		return -1;
	}
	return real_fcntl(fd, cmd, arg);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int fcntl(int fd, int cmd, ...)
{
	va_list args;
	va_start(args, cmd);
	long arg = va_arg(args, long);
	va_end(args);
	return faulty_fcntl("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
	va_list args;
	va_start(args, cmd);
	long arg = va_arg(args, long);
	va_end(args);
	return faulty_fcntl("fcntl64", fd, cmd, arg);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int close(int fd)
{
	static int (*real_close)(int);

	if (real_close == NULL)
		*(void **)&real_close = dlsym(RTLD_NEXT, "close");
	if (fault_is("close") && regular_file(fd)) {
		real_close(fd);
		errno = EIO;
		return -1;
	}
	return real_close(fd);
}

// Counts a read of fd: 1 when it is to fail.
static int read_fails(int fd)
{
	const char *failing = getenv("QUILLON_TEST_FAIL_READ");
	if (failing == NULL || !regular_file(fd) || ++reads_seen < atoi(failing))
		return 0;
	errno = EIO;
	return 1;
}

#ifndef __USE_FILE_OFFSET64
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
	ssize_t (*real_pread)(int, void *, size_t, off_t) = NULL;

	*(void **)&real_pread = dlsym(RTLD_NEXT, "pread");
	return read_fails(fd) ? -1 : real_pread(fd, buf, count, offset);
}
#endif

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pread64(int fd, void *buf, size_t count, off64_t offset)
{
	ssize_t (*real_pread64)(int, void *, size_t, off64_t) = NULL;

	*(void **)&real_pread64 = dlsym(RTLD_NEXT, "pread64");
	return read_fails(fd) ? -1 : real_pread64(fd, buf, count, offset);
}

#ifndef __USE_FILE_OFFSET64
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
	ssize_t (*real_pwrite)(int, const void *, size_t, off_t) = NULL;

	*(void **)&real_pwrite = dlsym(RTLD_NEXT, "pwrite");
	return write_fails(fd) ? -1 : real_pwrite(fd, buf, count, offset);
}
#endif

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
	ssize_t (*real_pwrite64)(int, const void *, size_t, off64_t) = NULL;

	*(void **)&real_pwrite64 = dlsym(RTLD_NEXT, "pwrite64");
	return write_fails(fd) ? -1 : real_pwrite64(fd, buf, count, offset);
}

// The record writer's system calls, each to the function above that fails
// it; the others as they are.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
long syscall(long number, ...)
{
	static long (*real_syscall)(long, ...);
	long arg[6];
	va_list args;

	if (real_syscall == NULL)
		*(void **)&real_syscall = dlsym(RTLD_NEXT, "syscall");
	// As syscall itself does, six words are taken, however many the call
	// has. (clang-analyzer's valist checker does not follow va_start
	// through the va_list of x86-64.)
	va_start(args, number);
	for (int i = 0; i < 6; i++)
		arg[i] = va_arg(args, long); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(args);
	switch (number) {
	case SYS_writev:
		// NOLINTNEXTLINE(performance-no-int-to-ptr): the call's argument, as it came
		return writev((int)arg[0], (const struct iovec *)arg[1], (int)arg[2]);
	case SYS_close:
		return close((int)arg[0]);
#ifdef SYS_fcntl64
	case SYS_fcntl64:
#else
	case SYS_fcntl:
#endif
		return faulty_fcntl("fcntl64", (int)arg[0], (int)arg[1], arg[2]);
	default:
		return real_syscall(number, arg[0], arg[1], arg[2], arg[3], arg[4], arg[5]);
	}
}
