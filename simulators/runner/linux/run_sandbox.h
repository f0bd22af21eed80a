// Linux: the run of quillon-sim as a sandbox of bubblewrap's (bwrap), in
// which the command and every program it starts see
//  - the machine's own tree read-only, but for the home folders and the
//    current folder; a /tmp, /var/tmp and /run of the run's own, with what
//    the user named for the run that lies there (the current folder, the
//    command's own file, the files the settings name);
//  - a /dev of bwrap's own, which holds only what programs need (null,
//    zero, full, random, urandom, tty, ptmx and pts, shm, the standard
//    streams), and the run's mark (sim_run_marker), with the capture and
//    the claims of a replay in it;
//  - the simulated libraries before any copy of the platform's: in the
//    loader's preload list, and bound read-only over the copies that the
//    loader's cache names (run_libraries.h);
//  - a /proc of their own PID namespace, its kernel settings read-only,
//    and /sys read-only;
//  - a network of their own with a loopback only (unless --share-net),
//    and SysV IPC of their own;
// with, for root, its powers over files and no other, for a user none; no
// further user namespace, no setuid or setgid bit set on a file, and no
// way to type into the terminal (the filter, run_filter.cpp). The command
// runs under a small init of the runner's, PID 1 of the run, which passes
// on to it the signals the runner is sent, and the run ends when the
// command or the runner ends.
#ifndef RUNNER_RUN_SANDBOX_H
#define RUNNER_RUN_SANDBOX_H

// The word after which the runner runs as the run's init.
constexpr char run_init_word[] = "--run-init";

// What the init reports to the runner, each report two ints: its kind and
// a number (the command's wait status, or the runner's status).
enum run_report { run_started = 1, run_ended = 2, run_failed = 3 };

// The run's own layer of /etc, which holds the loader's preload list, and
// the folder of the simulated libraries that the list names, by the
// loader's $LIB.
#define RUN_ETC_LAYER "/dev/quillon-sim/etc"
constexpr char run_etc_layer[] = RUN_ETC_LAYER;
constexpr char run_preload_folder[] = "/dev/quillon-sim/preload";

// Runs command in a sandbox, with the simulated libraries of sim_folder;
// under a replay, capture is the capture's absolute path (shown is the
// path as the user gave it), else nullptr. self is the runner's own path.
// With share_net, the run has the machine's network.
// Returns the command's status, or ends as it ended, by the same signal;
// returns 125 after one line when the run cannot be made.
int run_sandboxed(char *const command[], const char *self, const char *sim_folder, const char *capture,
		  bool share_net);

// Loads the run's seccomp filter on this process and what it starts.
// Returns 0, or -1.
int run_load_filter();

// The run's init, started by bwrap as PID 1 of the run with the arguments
// after run_init_word. Returns its exit status.
int run_init(int argc, char *argv[]);

#endif
