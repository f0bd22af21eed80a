// Windows: the mark of a run of quillon-sim, which the runner makes and
// our programs read before they load their DLL: membership of the job
// object run_mark_job, which the runner puts the command in and every
// program it starts inherits. A simulated DLL carries the resource
// run_mark_dll (of type RT_RCDATA), which a program inside a run finds
// before it loads the DLL (cmake/version-info.cmake gives it).
//
// Each run (a capture's too) also has a job of its own, nested in that
// one (a capture's stands alone), whose name (run_own_job and a number
// that no other job had) the runner hands down in the environment
// variable run_own_var; its file mapping of the same name and
// run_own_suffix holds, each in UTF-8 and ended by a NUL, the folder of
// the DLLs that the run's programs load (the simulated ones, or a
// capture's layers), the capture's path under a replay, and the claims'
// file. A program that is not in the job that the variable names finds
// no run of its own, whatever the variable says.
#ifndef WINDOWS_RUN_MARK_H
#define WINDOWS_RUN_MARK_H

#include <windows.h>

constexpr wchar_t run_mark_job[] = L"Local\\quillon-sim-run";
constexpr wchar_t run_mark_dll[] = L"QUILLON_SIMULATOR";
constexpr wchar_t run_own_job[] = L"Local\\quillon-sim-run-";
constexpr wchar_t run_own_var[] = L"QUILLON_SIM_RUN_JOB";
constexpr wchar_t run_own_suffix[] = L"-run";

// What the run's own mapping holds.
struct run_own {
	const char *folder;
	const char *capture; // empty but under a replay
	const char *claims;
};

// Returns 1 when the calling process belongs to a run's job, 0 otherwise.
int run_mark_inside();

// Reads the run's own mapping into *own (texts that stay while the
// process lives), where the calling process belongs to the job that
// run_own_var names. Returns 1, or 0 where it does not: no run of its
// own.
int run_own_read(run_own *own);

// The runner: writes own into the mapping of its job job_name. Returns the
// mapping, which the runner keeps open while it lives, or nullptr with
// the system's error.
HANDLE run_own_write(const wchar_t *job_name, const run_own &own);

#endif
