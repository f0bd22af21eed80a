/*
 * Runs a built program once against a simulated library and gathers its exit status, both output
 * streams and the library's record of calls. The library is set up through environment variables:
 * run_tool clears those of both libraries, sets those of the chosen one, waits for the child,
 * reads the files and then clears up. These variables belong to the whole test process, so two
 * runs must not overlap in threads.
 */
#include "tool_run.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "child_process.h"

const simulated_library tape_adapter = {"QUILLON_SIM", "QUILLON_SIM_RECORD"};
const simulated_library vireo_adapter = {"QUILLON_VIREO_SIM", "QUILLON_VIREO_SIM_RECORD"};

namespace {

// A file name prefix unique to this run: test name plus a counter.
std::string next_run_name()
{
	// Shared by all tests of the process, so several runs within one test still differ: the first
	// run of Vireoboot.Outcomes gives "run-Vireoboot.Outcomes-1" if no run came before it.
	static unsigned counter = 0;
	const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
	std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
					   : std::string("run");
	for (char &c : name) {
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
			     c == '.' || c == '-';
		// Names of parameterised tests contain '/', which would otherwise point into a folder.
		if (!plain)
			c = '_';
	}
	return "run-" + name + "-" + std::to_string(++counter);
}

} // namespace

std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	// A final line feed adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "" and
	// "b".
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

tool_run run_tool(const char *program, const std::vector<std::string> &args, const simulated_library &library,
		  const std::string &setting, const std::string &record)
{
	const std::string base = next_run_name();
	const std::string out_path = base + ".out";
	const std::string err_path = base + ".err";
	const std::string record_path = record.empty() ? base + ".calls" : record;

	// A stale record would pass for this run's calls if the child wrote none.
	if (record.empty())
		remove_file(record_path);
	// Keeps settings inherited from the caller's environment away from the child.
	for (const simulated_library *lib : {&tape_adapter, &vireo_adapter}) {
		unset_env(lib->setting_var);
		unset_env(lib->record_var);
	}
	if (!setting.empty())
		set_env(library.setting_var, setting);
	set_env(library.record_var, record_path);

	tool_run run;
	run.exit_status = run_child(sibling_program(program), args, out_path, err_path);
	run.out = read_file(out_path, false);
	run.err = read_file(err_path, false);
	if (record.empty())
		run.calls = split_lines(read_file(record_path, true));

	unset_env(library.setting_var);
	unset_env(library.record_var);
	remove_file(out_path);
	remove_file(err_path);
	if (record.empty())
		remove_file(record_path);
	return run;
}

std::string describe_args(const std::vector<std::string> &args)
{
	std::string text = "[";
	for (size_t i = 0; i < args.size(); i++) {
		if (i > 0)
			text += ", ";
		text += '"';
		// Unsigned, so that a byte such as 0xe2 prints as \xe2 and is not sign-extended.
		for (unsigned char c : args[i]) {
			if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
				text += static_cast<char>(c);
			} else {
				char escaped[8];
				snprintf(escaped, sizeof escaped, "\\x%02x", c);
				text += escaped;
			}
		}
		text += '"';
	}
	return text + "]";
}
