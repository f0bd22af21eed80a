// The system calls by which the simulators and the capture layer write
// their lines, made through syscall(2). The capture layer is loaded into
// every program of a capture, and each function it takes from the C
// library costs each of those programs a lookup as it starts: one import
// stands for all of these. Each is a call that every architecture has, and
// takes the kernel's own structures (statx's, prlimit64's, and fcntl64's
// lock where long has 32 bits): none needs what the C library converts.
#ifndef SIM_SYSTEM_H
#define SIM_SYSTEM_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

// open(2), for files of any size, as the C library opens them.
inline int sim_open(const char *path, int flags, mode_t mode = 0)
{
	return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags | O_LARGEFILE, mode));
}

inline int sim_close(int fd)
{
	return static_cast<int>(syscall(SYS_close, fd));
}

inline ssize_t sim_writev(int fd, const iovec *pieces, int count)
{
	return syscall(SYS_writev, fd, pieces, count);
}

// fcntl(2): where long has 32 bits, fcntl64, whose locks have 64-bit
// offsets.
#ifdef SYS_fcntl64
const long sim_fcntl_call = SYS_fcntl64;
#else
const long sim_fcntl_call = SYS_fcntl;
#endif

inline int sim_set_flags(int fd, int flags)
{
	return static_cast<int>(syscall(sim_fcntl_call, fd, F_SETFL, flags));
}

// Waits for the lock of the whole file that belongs to this open file, as
// flock's does, and goes with its close.
inline int sim_lock_file(int fd)
{
	struct flock64 whole = {};
	whole.l_type = F_WRLCK;
	whole.l_whence = SEEK_SET;
	return static_cast<int>(syscall(sim_fcntl_call, fd, F_OFD_SETLKW, &whole));
}

// The type and size of the open file, as fstat(2) gives them.
inline int sim_file_status(int fd, mode_t *mode, unsigned long long *size)
{
	struct statx st;
	if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE, &st) != 0)
		return -1;
	*mode = st.stx_mode;
	*size = st.stx_size;
	return 0;
}

// The process's soft limit on the size of a file it writes.
inline int sim_file_size_limit(rlimit64 *limit)
{
	return static_cast<int>(syscall(SYS_prlimit64, 0, RLIMIT_FSIZE, nullptr, limit));
}

// ftruncate(2). Where long has 32 bits, the length takes two registers,
// which each architecture places its own way: the C library's function
// knows them.
inline int sim_truncate(int fd, unsigned long long length)
{
#ifdef __LP64__
	return static_cast<int>(syscall(SYS_ftruncate, fd, length));
#else
	return ftruncate64(fd, static_cast<off64_t>(length));
#endif
}

inline unsigned long sim_getpid()
{
	return static_cast<unsigned long>(syscall(SYS_getpid));
}

#endif
