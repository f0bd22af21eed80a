// Appending a line to the call record. Runs that share one record, at the
// same time, each add whole lines: every line goes to the end of the file
// in one write.
#ifndef SIM_RECORD_FILE_H
#define SIM_RECORD_FILE_H

#include <cstddef>

// Appends the text_len bytes at text and the system's line end ("\n", or
// "\r\n" on Windows) to the file at path (UTF-8), creating it if need be.
// Returns 0 when the whole line was written. Returns -1 when it was not,
// with none of it left in the file and the system's reason written to
// reason.
int sim_record_append(const char *path, const char *text, size_t text_len, char *reason, size_t reason_size);

#endif
