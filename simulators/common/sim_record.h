// The call record of a simulated library: one line for every call, in the
// file named by QUILLON_SIM_RECORD (QUILLON_VIREO_SIM_RECORD), as
// doc/capture-format.md describes it. The capture and the replay show a call the
// same way.
#ifndef SIM_RECORD_H
#define SIM_RECORD_H

#include <cstddef>
#include <cstdint>

#include "sim_text.h"

// A simulated library, as its complaints, record and capture name it.
struct sim_library {
	const char *name;        // "quillon" or "quillon-vireo"
	const char *setting_var; // QUILLON_SIM or QUILLON_VIREO_SIM
	const char *record_var;  // QUILLON_SIM_RECORD or QUILLON_VIREO_SIM_RECORD
};

// The result of a failed open, or of a call on a handle that is not open.
const int sim_call_failed = -1;

// What a call gave back: its result and, for a tape call, the status it
// wrote, if it wrote one.
struct sim_outcome {
	int32_t result;
	int tape;
	int writes_status;
	int32_t status;
};

// The longest line of a record, or of a call in a capture.
const size_t sim_line_max = 512;

// The longest line that opens a run in a capture: the program's name and
// arguments.
const size_t sim_run_line_max = 4096;

// Returns how the call record shows a handle: "handle" for the open adapter,
// "<closed handle>" for it after the close, "NULL", or "<unknown handle>".
const char *sim_describe_handle(const void *handle, const void *adapter, int adapter_is_open);

// Writes how the record shows a call, to call: "NAME(FIRST)", or
// "NAME(FIRST, SECOND)" where second is not nullptr.
void sim_describe_call(char *call, size_t size, const char *name, const char *first, const char *second);

// Writes how the record shows a call with a number after the handle, to
// call: "NAME(FIRST, NUMBER)".
void sim_describe_number_call(char *call, size_t size, const char *name, const char *first, int number);

// Writes how the record shows an open, to call: NAME(&handle, NULL), or
// "non-NULL" for a serial number, which the capture and the replay show
// (show_serial) in quotes as it is.
void sim_describe_open(char *call, size_t size, const char *name, const void *handle, const char *serial,
		       int show_serial);

// Appends the call's line, "CALL = RESULT", with ", status S" or ",
// status unchanged" after a tape call, to text.
void sim_text_add_call(sim_text *text, const char *call, const sim_outcome &outcome);

// Reads what follows "CALL = " in a call's line back into *outcome, whose
// tape member says which form to expect. Returns 0, or -1 when the text is
// not of that form.
int sim_parse_outcome(const char *text, size_t len, sim_outcome *outcome);

// Appends the line's text and a line end to the file at path, which the
// environment variable var named. Returns 0 when the line was written, -1
// (after a complaint of library's naming var) when the file cannot be
// written.
int sim_write_line(const char *library, const char *var, const char *path, const sim_text &line);

// Appends the call's line to the library's call record, if one is kept.
// Returns 0, or -1 after a complaint: the call then fails, with no effect.
int sim_record_call(const sim_library &library, const char *call, const sim_outcome &outcome);

#endif
