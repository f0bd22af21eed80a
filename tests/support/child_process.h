// Starting the built programs as child processes, the same way on Linux
// and on Windows (also under Wine), without a shell in between.
#ifndef TESTS_CHILD_PROCESS_H
#define TESTS_CHILD_PROCESS_H

#include <string>
#include <vector>

// Exit status of a program that failed with -1: 255 where only eight bits
// reach the parent, -1 on Windows.
int failed_exit_status();

// Returns text with each "\n" written the way the platform's C run time
// writes it to a text stream ("\r\n" on Windows).
std::string native_text(const std::string &text);

// Returns the path of a program built next to the test executable.
std::string sibling_program(const std::string &name);

// Returns true when the programs run through an emulator (qemu-user, for
// a cross build), which the tests start them with.
bool programs_emulated();

// Returns true when the tests run under Valgrind, which preloads a
// library of its own into each program.
bool under_valgrind();

// Returns the emulator's command words (none when the programs run as they
// are), for a program that another program is to start.
std::vector<std::string> emulator_words();

// A child process that was started and not yet waited for.
struct child_process {
	long long id;     // the process ID, or the process handle on Windows; 0 when not started
	long long thread; // on Windows, the handle of its first thread while it is held
};

// Starts program with args (argv[1] onwards; UTF-8 text), sending its
// standard output and standard error to the named files. A program that
// cannot be started fails the test, with the system's reason. A held child
// waits for release_child before it runs at all, so that many can be set
// off together; on POSIX systems it runs at once.
child_process start_child(const std::string &program, const std::vector<std::string> &args,
			  const std::string &out_path, const std::string &err_path, bool held = false);

// Lets a held child run.
void release_child(child_process child);

// What wait_child returns for a child that was not started, and for one
// that did not exit (a signal ended it).
const int not_started = -1001;
const int no_exit = -1002;

// Waits for the child to end. Returns its exit status, not_started or
// no_exit.
int wait_child(child_process child);

// Runs program with args, as start_child and wait_child.
int run_child(const std::string &program, const std::vector<std::string> &args, const std::string &out_path,
	      const std::string &err_path);

#ifndef _WIN32
// Runs program with args, its standard output and standard error on the
// given file descriptors.
int run_child_on(const std::string &program, const std::vector<std::string> &args, int out_fd, int err_fd);
#endif

// Sets or removes an environment variable of this process (UTF-8 text);
// children started afterwards inherit it.
void set_env(const std::string &name, const std::string &value);
void unset_env(const std::string &name);

// Sets an environment variable while it lives, for the children started
// meanwhile, and then puts back what was there.
class scoped_env {
      public:
	scoped_env(const std::string &name, const std::string &value);
	~scoped_env();
	scoped_env(const scoped_env &) = delete;
	scoped_env &operator=(const scoped_env &) = delete;

	// Returns the sanitizers' options with a preloaded library allowed,
	// which AddressSanitizer refuses by default.
	static std::string preload_allowed_sanitizer_options();

      private:
	std::string name_;
	std::string saved_;
	bool was_set_;
};

// Whether the children started from now on run inside a run of
// quillon-sim, as its runner marks one (on Linux, QUILLON_SIM_RUN in the
// environment; on Windows, membership of the runner's job): the simulated
// libraries answer only there. On at the start of every test program.
void mark_children_simulated(bool inside);

// Marks this process itself as inside a run, for a test that calls the
// simulated libraries directly.
void enter_simulated_run();

// Returns the file's bytes, or an empty string when it does not exist.
// Text mode turns "\r\n" back into "\n" on Windows. Paths are UTF-8 text.
std::string read_file(const std::string &path, bool text_mode);

// Writes text to the file at path (UTF-8), as it stands; returns false
// when it cannot.
bool write_file(const std::string &path, const std::string &text);

// Removes a file, if it exists.
void remove_file(const std::string &path);

#endif
