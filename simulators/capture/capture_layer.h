// What the capture layers share: the start of a run, and the platform's own
// functions that a layer passes each call on to: the next definition after
// the layer's own (linux/), or those of the platform's DLL, found as the
// programs find it outside quillon-sim (windows/).
#ifndef CAPTURE_LAYER_H
#define CAPTURE_LAYER_H

#include <cstddef>

#include "sim_record.h"

using capture_function = void (*)();

// Finds each of the count functions named in names into functions, once.
// Returns 0, or -1 after one line on standard error, led by library,
// naming the platform's library (dll, on Windows) and what is missing.
int capture_find_next(const char *library, const char *dll, const char *const names[],
		      capture_function functions[], size_t count);

// A capture layer: its library, the platform's functions it passes the
// calls on to, and its run, whose setting line end_run (which calls
// capture_end) writes at exit.
struct capture_layer {
	const char *library;
	const char *dll;
	const char *setting_var;
	const char *const *names; // of the calls
	const char *const *keys;  // of the calls in the setting
	capture_function *next;
	sim_outcome *last; // what each call gave back last
	int *made;         // whether it was made
	size_t count;
	void (*end_run)();
	int found; // 1 once the platform's functions were found, -1 when not
	int run_begun;
	int call_lost; // a call's line could not be written
};

// Called first by every call: begins the run at the first (and has
// end_run called at exit), and finds the platform's functions. Returns 0,
// or -1 after a complaint, and the call then fails.
int capture_ready(capture_layer *layer);

// Writes the line of call number which, passed on, and what came back
// (kept for the setting), which the program is told failed where the line
// cannot be written. Returns 0, or -1 after a complaint.
int capture_call(capture_layer *layer, size_t which, const char *call, const sim_outcome &outcome);

// Called by end_run: writes the setting that answers as the run did, or,
// where none can (the platform's functions were not found, or a call's
// line is missing), a setting line that says so; nothing for a run that
// was interrupted, as for one killed.
void capture_end(const capture_layer *layer);

// Has the layer's end_run called as the process exits (Linux: after the
// program's own exit handlers; Windows: at exit).
void capture_at_exit(capture_layer *layer);

// Returns 1 once the program was interrupted (Windows: Ctrl-C or
// Ctrl-Break, which end it through exit; elsewhere a signal ends it with
// no exit at all).
int capture_interrupted();

#endif
