// A run is marked by membership of the runner's job, which the programs
// of the run inherit.
#include "run_mark.h"

#include <windows.h>

int run_mark_inside()
{
	HANDLE job = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, run_mark_job);
	BOOL inside = FALSE;

	if (job == nullptr)
		return 0;
	if (!IsProcessInJob(GetCurrentProcess(), job, &inside))
		inside = FALSE;
	CloseHandle(job);
	return inside ? 1 : 0;
}
