// Linux: the run of quillon-sim as a sandbox of bubblewrap's (bwrap), in
// which the command and every program it starts see
//  - the machine's own tree read-only, but for /tmp, /var/tmp, the home
//    folders, /run/user and the current folder (unless it lies in one of
//    the system's own folders);
//  - a /dev of bwrap's own, which holds only what programs need (null,
//    zero, full, random, urandom, tty, ptmx and pts, shm, the standard
//    streams), and the run's mark (sim_run_marker), with the capture and
//    the claims of a replay in it;
//  - the simulated libraries bound read-only over every copy of the
//    platform's that the loader could find (run_libraries.h);
//  - a /proc of their own PID namespace, its kernel settings read-only,
//    and /sys read-only;
// with no capability, no further user namespace, and no way to type into
// the terminal (TIOCSTI, TIOCLINUX). The command runs under a small init
// of the runner's, PID 1 of the run, which passes on to it the signals the
// runner is sent, and the run ends when the command or the runner ends.
#ifndef RUNNER_RUN_SANDBOX_H
#define RUNNER_RUN_SANDBOX_H

#include <csignal>

// The word after which the runner runs as the run's init.
constexpr char run_init_word[] = "--run-init";

// What the init reports to the runner, each report two ints: its kind and
// a number (the command's wait status, or the runner's status).
enum run_report { run_started = 1, run_ended = 2, run_failed = 3 };

// The signals the runner passes on to the command.
constexpr int run_passed_on[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Runs command in a sandbox, with the simulated libraries of sim_folder;
// under a replay, capture is the capture's absolute path (shown is the
// path as the user gave it), else nullptr. self is the runner's own path.
// Returns the command's status, or ends as it ended, by the same signal;
// returns 125 after one line when the run cannot be made.
int run_sandboxed(char *const command[], const char *self, const char *sim_folder, const char *capture);

// Ends the runner by signal, as its command ended, with restore (unless
// nullptr) the signal mask to put back first; returns 128 + signal where
// the signal did not end it.
int run_end_by(int signal, const sigset_t *restore);

// The run's init, started by bwrap as PID 1 of the run with the arguments
// after run_init_word. Returns its exit status.
int run_init(int argc, char *argv[]);

#endif
