// A run is marked by membership of the runner's job (windows/run_mark.h).
#include "sim_run.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "run_mark.h"

int sim_run_marked()
{
	return run_mark_inside();
}

namespace {

char claims_path[4 * 32768];

} // namespace

// The run's own job is the first of those numbered that the process
// belongs to; a replay's mapping, where there is one, names the files.
int sim_run_replay(char *name, size_t size, const char **capture, const char **claims)
{
	if (!run_mark_inside())
		return 0;
	wchar_t job_name[64];
	for (int number = 1; number <= sim_run_max; number++) {
		swprintf(job_name, sizeof job_name / sizeof job_name[0], L"%ls%d", sim_run_own_job, number);
		HANDLE job = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, job_name);
		BOOL inside = FALSE;
		if (job == nullptr)
			continue;
		if (!IsProcessInJob(GetCurrentProcess(), job, &inside))
			inside = FALSE;
		CloseHandle(job);
		if (!inside)
			continue;
		wcscat(job_name, sim_run_replay_suffix);
		HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, job_name);
		if (mapping == nullptr)
			return 0;
		const char *view = static_cast<const char *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
		CloseHandle(mapping);
		if (view == nullptr)
			return 0;
		const size_t capture_length = strnlen(view, sim_run_replay_size / 2);
		const char *state = view + capture_length + 1;
		if (capture_length >= size) {
			UnmapViewOfFile(view);
			return 0;
		}
		snprintf(name, size, "%.*s", static_cast<int>(capture_length), view);
		snprintf(claims_path, sizeof claims_path, "%.*s",
			 static_cast<int>(strnlen(state, sim_run_replay_size / 2)), state);
		UnmapViewOfFile(view);
		*capture = name;
		*claims = claims_path;
		return 1;
	}
	return 0;
}
