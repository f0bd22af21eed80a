// The capture: what the platform's own library was asked and what it gave
// back, written by the pass-through layer that quillon-sim --capture puts
// between a program and that library, to the file named by
// QUILLON_SIM_CAPTURE. The file's form is described in doc/capture-format.md:
//
//   quillon-sim capture 2
//   command: motorswitch on
//   quillon 4242 run: motorswitch on
//   quillon 4242 call: quill_driver_open_ex(&handle, NULL) = 0
//   ...
//   quillon 4242 setting: QUILLON_SIM=open=0,get_ver=1:1,...
//
// Each line is written whole, at the end of the file, as the call record's
// lines are: the runs of programs at the same time are told apart by their
// process numbers.
#ifndef SIM_CAPTURE_H
#define SIM_CAPTURE_H

#include <cstddef>

#include "sim_capture_form.h"
#include "sim_record.h"
#include "sim_text.h"

// The environment variable that names the capture file.
constexpr char sim_capture_var[] = "QUILLON_SIM_CAPTURE";

// The capture's path, as the environment held it at the first asking, or
// nullptr where it was not set (or too long to use).
const char *sim_capture_path();

// Appends what opens a run in version (1 or 2) of the form: the program's
// name, and in version 2 its arguments, each word as a shell reads it
// back (sim_text_add_word).
void sim_capture_add_run(sim_text *text, int version);

// Called before a call is passed on: the first call of the process to
// library writes the line that opens its run, and sets *begun. Returns 0,
// or -1 after a complaint, and the call then fails without reaching the
// platform's library.
int sim_capture_begin(const char *library, int *begun);

// Writes the line of a call that was passed on. Returns 0, or -1 after a
// complaint, and the call then fails.
int sim_capture_call(const char *library, const char *call, const sim_outcome &outcome);

// Writes the line that ends the run, if it began: the setting under which
// the simulated library answers as the platform's did.
void sim_capture_end(const char *library, int begun, const char *setting_var, const char *items);

// Writes the line that ends the run, if it began, where no setting answers
// as the platform did: "none (why)".
void sim_capture_unreproducible(const char *library, int begun, const char *why);

#endif
