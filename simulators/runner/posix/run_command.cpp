// POSIX: the folder of the simulated libraries (QUILLON_SIM_LIBDIR, relative
// to the runner's own folder) goes first on LD_LIBRARY_PATH, before what the
// user had there, and the command replaces the runner.
#include "run_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

char self[4096];
char folder[sizeof self + 256];
char search[65536];

} // namespace

int run_command(char *const command[], int)
{
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0) {
		fprintf(stderr, "quillon-sim: cannot find its own folder: %s\n", strerror(errno));
		return runner_failed;
	}
	self[n] = '\0';
	*strrchr(self, '/') = '\0';
	snprintf(folder, sizeof folder, "%s/%s", self, QUILLON_SIM_LIBDIR);
	struct stat info;
	if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
		fprintf(stderr, "quillon-sim: the simulated libraries are missing: %s\n", folder);
		return runner_failed;
	}

	// An empty value adds no empty element, which would stand for the
	// current folder.
	const char *before = getenv("LD_LIBRARY_PATH");
	int length = before != nullptr && *before != '\0'
			     ? snprintf(search, sizeof search, "%s:%s", folder, before)
			     : snprintf(search, sizeof search, "%s", folder);
	if (length < 0 || static_cast<size_t>(length) >= sizeof search) {
		fprintf(stderr, "quillon-sim: LD_LIBRARY_PATH is too long\n");
		return runner_failed;
	}
	if (setenv("LD_LIBRARY_PATH", search, 1) != 0) {
		fprintf(stderr, "quillon-sim: cannot set LD_LIBRARY_PATH: %s\n", strerror(errno));
		return runner_failed;
	}

	execvp(command[0], command);
	int error = errno;
	fprintf(stderr, "quillon-sim: cannot run '%s': %s\n", command[0], strerror(error));
	return error == ENOENT ? 127 : 126;
}
