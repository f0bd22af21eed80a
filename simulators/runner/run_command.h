// Starting the command of quillon-sim on the simulated adapters, the Linux
// way (linux/) and the Windows way (windows/).
#ifndef RUNNER_RUN_COMMAND_H
#define RUNNER_RUN_COMMAND_H

// The status of a failure of the runner itself, as env and nohup use it.
const int runner_failed = 125;

// Runs command (a program name or path and its arguments, ending with a
// null pointer) with the folder of the simulated libraries first in the
// library search, and returns its exit status; where the command was
// started in place of the runner, it does not return. words is how many
// words of the runner's own command line stand before the command (its
// name, and "--" if given). Returns 127 when the command is not found and
// 126 when it cannot be run, after one line naming it with the system's
// reason, and runner_failed, after one line, when the runner itself fails
// (the simulated libraries are missing, say).
int run_command(char *const command[], int words);

#endif
