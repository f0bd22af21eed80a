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

// Runs program with args (argv[1] onwards), sending its standard output and
// standard error to the named files. Returns the exit status, or a value
// below -1000 when the program could not be started or did not exit.
int run_child(const std::string &program, const std::vector<std::string> &args, const std::string &out_path,
	      const std::string &err_path);

// Sets or removes an environment variable of this process; children
// started afterwards inherit it.
void set_env(const std::string &name, const std::string &value);
void unset_env(const std::string &name);

// Returns the file's bytes, or an empty string when it does not exist.
// Text mode turns "\r\n" back into "\n" on Windows.
std::string read_file(const std::string &path, bool text_mode);

#endif
