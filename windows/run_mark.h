// Windows: the mark of a run of quillon-sim, which the runner makes and
// our programs read before they load their DLL: membership of the job
// object run_mark_job, which the runner puts the command in and every
// program it starts inherits. A simulated DLL carries the resource
// run_mark_dll (of type RT_RCDATA), which a program inside a run finds
// before it loads the DLL (cmake/version-info.cmake gives it).
#ifndef WINDOWS_RUN_MARK_H
#define WINDOWS_RUN_MARK_H

constexpr wchar_t run_mark_job[] = L"Local\\quillon-sim-run";
constexpr wchar_t run_mark_dll[] = L"QUILLON_SIMULATOR";

// Returns 1 when the calling process belongs to a run's job, 0 otherwise.
int run_mark_inside();

#endif
