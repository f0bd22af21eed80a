// Whether this process runs inside quillon-sim: the simulated adapters
// answer only there. What marks a run, written by the runner and read by
// the simulated libraries and the programs:
//  - Linux: the folder sim_run_marker, which the runner puts in the /dev of
//    the run's own tree, whatever the run's programs do to their
//    environment or descriptors; and, in a run started with --no-namespace
//    (or a test's own), the environment variable sim_run_var;
//  - Windows: membership of the job object run_mark_job, which the runner
//    joins before it starts the command, and which the command's programs
//    inherit.
#ifndef SIM_RUN_H
#define SIM_RUN_H

#include <cstddef>

#ifdef _WIN32
// The products' own mark of a run: run_mark_job, and the run's own job,
// whose mapping names the capture and the claims of a replay
// (windows/run_mark.h).
#include "run_mark.h"
#else
// The run's folder in its own /dev; under a replay it holds the capture
// (read-only), the capture's path as the user named it, and the claims of
// the capture's runs that the run's processes share.
constexpr char sim_run_marker[] = "/dev/quillon-sim";
constexpr char sim_run_capture[] = "/dev/quillon-sim/capture";
constexpr char sim_run_capture_name[] = "/dev/quillon-sim/capture-name";
constexpr char sim_run_claims[] = "/dev/quillon-sim/claims";
#endif
constexpr char sim_run_var[] = "QUILLON_SIM_RUN";
// Set to 1 in every run on the simulator, for a prompt to show; nothing
// reads it.
constexpr char sim_active_var[] = "QUILLON_SIM_ACTIVE";

// Returns 1 inside a run. Outside one, returns 0 after a line of
// library's, once, saying that the simulated adapters work only inside
// quillon-sim.
int sim_inside_run(const char *library);

// Returns 1 inside a run, and says nothing.
int sim_run_marked();

// Returns 1 when the run's own tree holds a replay (Linux), with name the
// capture's path as the user gave it (cut at size), *capture the file to
// read and *claims the file of the runs claimed; 0 where a replay is named
// by the environment instead.
int sim_run_replay(char *name, size_t size, const char **capture, const char **claims);

#endif
