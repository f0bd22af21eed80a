// Linux: the simulated libraries in place of the platform's, inside a run.
#ifndef RUNNER_RUN_LIBRARIES_H
#define RUNNER_RUN_LIBRARIES_H

#include <cstddef>

#include "run_line.h"

// The file names of the platform's libraries, which the simulated ones
// share.
const char *const run_library_names[] = {"libquillon.so.1", "libquillon-vireo.so.1"};
const size_t run_library_count = sizeof run_library_names / sizeof run_library_names[0];

// Adds to line, for each architecture whose simulated libraries are at
// hand (sim_folder holds the runner's own, those of the others are found
// beside it, lib/*/quillon-sim), a link run_preload_folder/LIB to their
// folder, LIB being what that architecture's loader reads as $LIB in the
// preload list; and a read-only bind of the simulated library of the same
// name and architecture over each copy of the platform's libraries that a
// program could open by its path: those the loader's cache names, and
// those in the system multiarch folders of those architectures or in a
// folder that LD_LIBRARY_PATH names. Only existing files are covered, by
// their resolved path. No program is started for it.
void run_cover_libraries(const char *sim_folder, run_line *line);

#endif
