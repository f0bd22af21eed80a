// What the capture and the replay need of the process and of the files
// they read, the Linux way (linux/) and the Windows way (windows/).
#ifndef SIM_PROCESS_H
#define SIM_PROCESS_H

#include <cstddef>

#include "sim_capture_form.h"

// The process's number, which tells its lines in a capture from those of
// programs that run at the same time.
unsigned long sim_process_id();

// The name of the running program, without its folder (and on Windows
// without ".exe").
const char *sim_program_name();

// The arguments the program was started with, after its name, in UTF-8;
// *count is set to how many.
const char *const *sim_program_arguments(int *count);

// A file open to be read, from any place in it.
using sim_file = long long;
const sim_file sim_no_file = -1;

// Opens the file at path (UTF-8) to be read. Returns sim_no_file, with the
// system's reason in reason, when it cannot.
sim_file sim_file_open(const char *path, char *reason, size_t reason_size);

// Reads at most size bytes at offset into buffer. Returns how many it read
// (0 at the end), or -1 with the system's reason in reason.
long sim_file_read_at(sim_file file, long long offset, char *buffer, size_t size, char *reason,
		      size_t reason_size);

void sim_file_close(sim_file file);

// Opens the replay's state file at path to be read and written, and takes
// its lock, held until sim_state_close, so that programs that start at the
// same time take their turns. Returns sim_no_file, with the system's reason
// in reason, when it cannot.
sim_file sim_state_open(const char *path, char *reason, size_t reason_size);

// Writes the len bytes at data to file at offset. Returns 0, or -1 with
// the system's reason in reason (a short write: the volume is full).
int sim_file_write_at(sim_file file, long long offset, const char *data, size_t len, char *reason,
		      size_t reason_size);

// Gives the state file's lock up and closes it. Returns 0, or -1 with the
// system's reason in reason (a file system that lost a write).
int sim_state_close(sim_file file, char *reason, size_t reason_size);

#endif
