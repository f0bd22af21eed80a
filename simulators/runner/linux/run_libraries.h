// Linux: the simulated libraries in place of the platform's, inside a run.
#ifndef RUNNER_RUN_LIBRARIES_H
#define RUNNER_RUN_LIBRARIES_H

#include <cstddef>

#include "run_line.h"

// The file names of the platform's libraries, which the simulated ones
// share.
const char *const run_library_names[] = {"libquillon.so.1", "libquillon-vireo.so.1"};
const size_t run_library_count = sizeof run_library_names / sizeof run_library_names[0];

// Adds to line a read-only bind of the simulated library of the same name
// and architecture over each copy of the platform's libraries that the
// loader could find: those its cache names, and those in each folder that
// a dynamic loader of the machine searches (as each loader that runs here
// says with --help: its system folders, their glibc-hwcaps subfolders and
// the older platform and tls subfolders) or that LD_LIBRARY_PATH names.
// sim_folder holds the runner's simulated libraries; those of the other
// architectures are found beside it (lib/*/quillon-sim). Only existing
// files are covered, by their resolved path.
void run_cover_libraries(const char *sim_folder, run_line *line);

#endif
