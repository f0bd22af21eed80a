// Linux: how the runner starts a program and waits for it, ends as it
// ended, and reads and extends lists such as PATH; one way for each, for
// the run's init, the sandbox and --no-namespace alike.
#ifndef RUNNER_RUN_PROCESS_H
#define RUNNER_RUN_PROCESS_H

#include <csignal>
#include <cstddef>

#include <sys/types.h>

// The signals the runner passes on to the command.
constexpr int run_passed_on[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// Runs command (execvp) in place of this process. Returns, after one line
// naming it with the system's reason, 127 when it is not found and 126
// when it cannot be run.
int run_exec(char *const command[]);

// Starts command in a child, with the signals passed on as they were when
// the runner started (ignored where they are in ignored, a bit for each
// signal, else as by default) and none held. Returns its process, or -1.
pid_t run_spawn(char *const command[], unsigned ignored);

// Waits for child, with the signals passed on and SIGCHLD held: passes on
// to it each signal of pass (a bit for each) that comes, and each that
// the runner writes to control (a byte for each), unless control is -1;
// reaps every other child that ends (the run's orphans, for its init).
// Returns child's wait status, or -1 when control is closed: the runner
// has ended.
int run_wait(pid_t child, unsigned pass, int control);

// Ends the runner as a program ended, by its wait status: exits with its
// status, or ends by the same signal, with restore (unless nullptr) the
// signal mask to put back first. Returns the status where it could not end
// so (128 + the signal).
int run_end_as(int status, const sigset_t *restore);

// The next item of a list such as PATH at *cursor (nullptr past its end),
// split at any of separators: sets *item and *length (0 for an empty
// item), moves *cursor on and returns true; returns false past the end.
bool run_list_next(const char **cursor, const char *separators, const char **item, size_t *length);

// Puts item first on the list in the environment variable var, before
// separator and what it held (an empty or unset list gets no empty item,
// which would stand for the current folder). Returns 0, or -1 after one
// line.
int run_list_prepend(const char *var, const char *item, char separator);

#endif
