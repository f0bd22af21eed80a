// A run is marked by membership of the runner's job (windows/run_mark.h).
#include "sim_run.h"

#include "run_mark.h"

int sim_run_marked()
{
	return run_mark_inside();
}

int sim_run_replay(char *, size_t, const char **, const char **)
{
	return 0;
}
