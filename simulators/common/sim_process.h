// What the capture and the replay need of the process and of the files
// they read, the Linux way (linux/) and the Windows way (windows/).
#ifndef SIM_PROCESS_H
#define SIM_PROCESS_H

#include <cstddef>

// The process's number, which tells its lines in a capture from those of
// programs that run at the same time.
unsigned long sim_process_id();

// The name of the running program, without its folder (and on Windows
// without ".exe").
const char *sim_program_name();

// Reads the file at path (UTF-8) into buffer, at most size bytes. Returns
// how many it read, size when the file is longer, or -1 with the system's
// reason in reason.
long sim_read_file(const char *path, char *buffer, size_t size, char *reason, size_t reason_size);

// Claims the next run of library from the replay's state file at path, in
// which each claim is a line naming its library, taken under a lock so
// that programs that start at the same time each get their own: the file
// is read through sim_claims_read and claims.line appended. Returns how
// many runs of library were claimed before (0 for the first), or -1 with
// the system's reason in reason.
int sim_claim_run(const char *path, const char *library, char *reason, size_t reason_size);

// The claims of one library in a state file, read a piece at a time.
struct sim_claims {
	const char *library;
	size_t library_len;
	size_t column; // how far into its line the reading is
	int matches;   // the line so far is the start of the library's name
	int count;     // the lines that name the library
	char line[64]; // the line of a new claim
	size_t line_len;
};

// Starts the count of library's claims.
sim_claims sim_claims_of(const char *library);

// Counts the claims in the len bytes at piece, the next of the file.
void sim_claims_read(sim_claims *claims, const char *piece, size_t len);

#endif
