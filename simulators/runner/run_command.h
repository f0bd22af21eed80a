// Starting the command of quillon-sim, the Linux way (linux/) and the
// Windows way (windows/).
#ifndef RUNNER_RUN_COMMAND_H
#define RUNNER_RUN_COMMAND_H

// The status of a failure of the runner itself, as env and nohup use it.
const int runner_failed = 125;

// What the command runs on: the simulated libraries; the platform's own
// through the capture layers (--capture FILE); the simulated libraries
// answering as the capture FILE says (--replay FILE).
enum class run_mode { simulate, capture, replay };

// The start of a capture's second line, which shows the command (its
// first is sim_capture_header).
extern const char capture_command[];

// Runs command (a program name or path and its arguments, ending with a
// null pointer) in mode, with file the capture's path as given, and
// returns its exit status; where the command was started in place of the
// runner, it does not return. words is how many words of the runner's own
// command line stand before the command (its name, an option and its file,
// and "--" if given). Returns 127 when the command is not found and 126
// when it cannot be run, after one line naming it with the system's
// reason, and runner_failed, after one line, when the runner itself fails
// (the simulated libraries are missing, the capture cannot be written or
// read, the kernel refuses the run's namespaces, say). With apart false
// (--no-namespace), a Linux run is kept on the simulator by the library
// path alone, and marked by the environment. With share_net (--share-net),
// a Linux run has the machine's network in place of a loopback of its own.
int run_command(char *const command[], int words, run_mode mode, const char *file, bool apart,
		bool share_net);

#endif
