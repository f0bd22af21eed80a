// A run is marked by the file the runner leaves in its own /dev, or, in a
// run without namespaces, by the environment.
#include "sim_run.h"

#include <unistd.h>

#include "sim_environment.h"

int sim_run_marked()
{
	return access(sim_run_marker, F_OK) == 0 || sim_getenv(sim_run_var) != nullptr;
}
