// The replay: under quillon-sim --replay FILE, the simulated libraries
// answer as the platform's did in a capture (sim_capture.h). A program run
// is matched to the capture's runs of the same command (the program's name
// and its arguments), in order: the first run of a command gets the
// capture's first run of it, the next one the next, each claimed from the
// run's claims (which the run names, sim_run.h; without namespaces, the
// runner's state file that QUILLON_SIM_REPLAY_STATE names).
// Runs of one command that
// ran at the same time in the capture may come in any order: such a run
// is answered where they all answered alike, and fails with one line where
// they did not. A call must be the one the capture holds at that place in
// the run: another call, other arguments or a call more fail, with one
// line saying what the capture holds. The capture is read as the calls
// come, a line at a time, and the state keeps for each command the group
// of its last run claimed and where the search for the next one goes on,
// so that a run costs the same however many came before it.
#ifndef SIM_REPLAY_H
#define SIM_REPLAY_H

#include "sim_record.h"

// The environment variables that name the capture to replay and the
// runner's state file in a Linux run without namespaces (--no-namespace);
// any other run names them itself (sim_run_replay: in its own tree, on
// Windows through its job's mapping), whatever its programs do to their
// environment.
constexpr char sim_replay_var[] = "QUILLON_SIM_REPLAY";
constexpr char sim_replay_state_var[] = "QUILLON_SIM_REPLAY_STATE";

// Returns 1 when a replay is under way (the run names one, or
// QUILLON_SIM_REPLAY is set), read once.
int sim_replaying();

// Looks up call (shown as the call record shows it, without its outcome)
// in the run of library being replayed. Returns 0 when no replay is under
// way, 1 when the capture holds the call, with *outcome (whose tape member
// the caller sets) filled with what the platform's library gave back, and
// -1 after one line on standard error when the call is not the one the
// capture holds there or the capture cannot be read: the call then fails.
int sim_replay_call(const char *library, const char *call, sim_outcome *outcome);

#endif
