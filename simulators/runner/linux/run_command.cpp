// Linux: the folder of the simulated libraries (QUILLON_SIM_LIBDIR, relative
// to the runner's own folder) goes first on LD_LIBRARY_PATH, before what the
// user had there, and the command replaces the runner. The loader drops
// LD_LIBRARY_PATH for setuid programs (sudo among them), which therefore
// run on the platform's libraries: `sudo quillon-sim COMMAND` is the way to
// run a command as root on the simulator.
#include "run_command.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char self[PATH_MAX];
char folder[PATH_MAX + 256];
char library[sizeof folder + 64];
char search[65536];

const char *const sim_libraries[] = {"libquillon.so.1", "libquillon-vireo.so.1"};

// The runner's own path: from /proc, or, where /proc is not mounted (a
// chroot made inside another), from the name the kernel started it by,
// resolved from the current folder, which is still the one it started in.
bool find_self()
{
	ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
	if (n > 0) {
		self[n] = '\0';
		return true;
	}
	// getauxval gives the address as a number.
	const char *started =
		reinterpret_cast<const char *>(getauxval(AT_EXECFN)); // NOLINT(performance-no-int-to-ptr)
	return started != nullptr && realpath(started, self) != nullptr;
}

} // namespace

int run_command(char *const command[], int)
{
	if (!find_self()) {
		fprintf(stderr, "quillon-sim: cannot find its own folder: %s\n", strerror(errno));
		return runner_failed;
	}
	*strrchr(self, '/') = '\0';
	snprintf(folder, sizeof folder, "%s/%s", self, QUILLON_SIM_LIBDIR);
	// The loader splits LD_LIBRARY_PATH at : and ; and expands $ORIGIN,
	// $LIB and $PLATFORM: a folder with any of them would silently be
	// another.
	const char *odd = strpbrk(folder, ":;$");
	if (odd != nullptr) {
		fprintf(stderr,
			"quillon-sim: its folder holds '%c', which the loader reads in a library path: %s\n",
			*odd, folder);
		return runner_failed;
	}
	struct stat info;
	for (const char *name : sim_libraries) {
		snprintf(library, sizeof library, "%s/%s", folder, name);
		if (stat(library, &info) != 0 || !S_ISREG(info.st_mode)) {
			fprintf(stderr, "quillon-sim: the simulated libraries are missing: %s\n", library);
			return runner_failed;
		}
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
