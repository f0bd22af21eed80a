// A run is marked by membership of the runner's job, which the programs
// of the run inherit and cannot leave.
#include "sim_run.h"

#include <windows.h>

int sim_run_marked()
{
	HANDLE job = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, sim_run_job);
	BOOL inside = FALSE;

	if (job == nullptr)
		return 0;
	if (!IsProcessInJob(GetCurrentProcess(), job, &inside))
		inside = FALSE;
	CloseHandle(job);
	return inside ? 1 : 0;
}

int sim_run_replay(char *, size_t, const char **, const char **)
{
	return 0;
}
