// What the capture and the replay need of the process and of the files
// they read, the Linux way (linux/) and the Windows way (windows/).
#ifndef SIM_PROCESS_H
#define SIM_PROCESS_H

#include <cstddef>
#include <cstdio>

// The process's number, which tells its lines in a capture from those of
// programs that run at the same time.
unsigned long sim_process_id();

// The name of the running program, without its folder (and on Windows
// without ".exe").
const char *sim_program_name();

// Opens the file at path (UTF-8) for reading. Returns nullptr, with the
// system's reason in reason, when it cannot.
FILE *sim_open_for_reading(const char *path, char *reason, size_t reason_size);

// Claims the next run of library from the replay's state file at path, in
// which each claim is a line naming its library, taken under a lock so
// that programs that start at the same time each get their own. Returns
// how many runs of library were claimed before (0 for the first), or -1
// with the system's reason in reason.
int sim_claim_run(const char *path, const char *library, char *reason, size_t reason_size);

#endif
