// Preloaded into a program under test, as a volume that fills in the
// middle of a line would behave: the first write to a regular file (not
// the standard streams) writes only QUILLON_TEST_SHORT_WRITE bytes of it
// and succeeds; the write after it fails with ENOSPC. Later writes pass.
#define _GNU_SOURCE // NOLINT(bugprone-reserved-identifier): for RTLD_NEXT
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static int writes_seen;

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
ssize_t write(int fd, const void *buf, size_t count)
{
	static ssize_t (*real_write)(int, const void *, size_t);
	struct stat st;

	if (real_write == NULL)
		*(void **)&real_write = dlsym(RTLD_NEXT, "write");
	if (fd > 2 && writes_seen < 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
		const char *setting = getenv("QUILLON_TEST_SHORT_WRITE");
		size_t piece = setting != NULL ? strtoul(setting, NULL, 10) : count;
		writes_seen++;
		if (writes_seen == 1 && piece < count)
			return real_write(fd, buf, piece);
		if (writes_seen == 2) {
			errno = ENOSPC;
			return -1;
		}
	}
	return real_write(fd, buf, count);
}
