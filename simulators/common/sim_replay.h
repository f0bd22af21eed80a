// The replay: under quillon-sim --replay FILE, the simulated libraries
// answer as the platform's did in a capture (sim_capture.h). The first
// program run that calls a library gets the capture's first run of that
// library, the next one the next, each claimed from the runner's state
// file (QUILLON_SIM_REPLAY_STATE). A call must be the one the capture
// holds at that place in the run: another call, other arguments or a call
// more fail, with one line saying what the capture holds.
#ifndef SIM_REPLAY_H
#define SIM_REPLAY_H

#include "sim_record.h"

// The environment variables that name the capture to replay and the
// runner's state file.
constexpr char sim_replay_var[] = "QUILLON_SIM_REPLAY";
constexpr char sim_replay_state_var[] = "QUILLON_SIM_REPLAY_STATE";

// Returns 1 when a replay is under way (QUILLON_SIM_REPLAY is set), read
// once.
int sim_replaying();

// Looks up call (shown as the call record shows it, without its outcome)
// in the run of library being replayed. Returns 0 when no replay is under
// way, 1 when the capture holds the call, with *outcome (whose tape member
// the caller sets) filled with what the platform's library gave back, and
// -1 after one line on standard error when the call is not the one the
// capture holds there or the capture cannot be read: the call then fails.
int sim_replay_call(const char *library, const char *call, sim_outcome *outcome);

#endif
