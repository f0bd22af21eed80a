// A run is marked by the file the runner leaves in its own /dev, or, in a
// run without namespaces, by the environment.
#include "sim_run.h"

#include <fcntl.h>
#include <unistd.h>

#include "sim_environment.h"

int sim_run_marked()
{
	return access(sim_run_marker, F_OK) == 0 || sim_getenv(sim_run_var) != nullptr;
}

int sim_run_replay(char *name, size_t size, const char **capture, const char **claims)
{
	const int fd = open(sim_run_capture_name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return 0;
	const ssize_t n = read(fd, name, size - 1);
	close(fd);
	name[n > 0 ? n : 0] = '\0';
	// The runner names no capture longer than the room here.
	*capture = sim_run_capture;
	*claims = sim_run_claims;
	return 1;
}
