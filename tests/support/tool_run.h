// Runs motorswitch or vireoboot against its simulated adapter library and
// collects everything the run left behind.
#ifndef TESTS_TOOL_RUN_H
#define TESTS_TOOL_RUN_H

#include <string>
#include <vector>

// The environment variables through which a simulated library is set up.
struct simulated_library {
	const char *setting_var;
	const char *record_var;
};

extern const simulated_library tape_adapter;
extern const simulated_library vireo_adapter;

struct tool_run {
	int exit_status;
	std::string out;
	std::string err;
	std::vector<std::string> calls; // one line for each library call
};

// Runs the program built next to the tests with args, the library set up
// with setting (an empty setting leaves the variable unset: a healthy
// device). Each run in a test gets files of its own. A record path given
// is used as it stands and left in place, and calls is left empty: the
// caller reads it, if it can be read.
tool_run run_tool(const char *program, const std::vector<std::string> &args, const simulated_library &library,
		  const std::string &setting, const std::string &record = std::string());

// Returns the lines of text, without their line feeds.
std::vector<std::string> split_lines(const std::string &text);

// Returns a printable form of an argument list, for failure messages.
std::string describe_args(const std::vector<std::string> &args);

#endif
