// A run is marked by membership of the runner's job (windows/run_mark.h).
#include "sim_run.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "run_mark.h"

int sim_run_marked()
{
	return run_mark_inside();
}

// A replay's files are named by the run's own mapping, where its capture
// is not empty.
int sim_run_replay(char *name, size_t size, const char **capture, const char **claims)
{
	run_own own = {};
	if (!run_mark_inside() || !run_own_read(&own) || own.capture[0] == '\0' ||
	    strlen(own.capture) >= size)
		return 0;
	snprintf(name, size, "%s", own.capture);
	*capture = name;
	*claims = own.claims;
	return 1;
}
