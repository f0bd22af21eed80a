// Whether this process runs inside quillon-sim: the simulated adapters
// answer only there. What marks a run, written by the runner and read by
// the simulated libraries and the programs:
//  - Linux: the file sim_run_marker, which the runner puts in the /dev of
//    the run's own mount namespace, whatever the run's programs do to their
//    environment; and, in a run started with --no-namespace (or a test's
//    own), the environment variable sim_run_var;
//  - Windows: membership of the job object sim_run_job, which the runner
//    joins before it starts the command, and which the command's programs
//    inherit.
#ifndef SIM_RUN_H
#define SIM_RUN_H

#ifdef _WIN32
constexpr wchar_t sim_run_job[] = L"Local\\quillon-sim-run";
// The resource (of type RT_RCDATA) that marks a simulated DLL, which a
// program inside a run finds before it loads the DLL; the DLLs get it from
// cmake/version-info.cmake.
constexpr wchar_t sim_dll_mark[] = L"QUILLON_SIMULATOR";
#else
constexpr char sim_run_marker[] = "/dev/quillon-sim";
#endif
constexpr char sim_run_var[] = "QUILLON_SIM_RUN";

// Returns 1 inside a run. Outside one, returns 0 after a line of
// library's, once, saying that the simulated adapters work only inside
// quillon-sim.
int sim_inside_run(const char *library);

// Returns 1 inside a run, and says nothing.
int sim_run_marked();

#endif
