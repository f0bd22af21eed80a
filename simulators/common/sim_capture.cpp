#include "sim_capture.h"

#include <cstdio>
#include <cstring>

#include "sim_environment.h"
#include "sim_process.h"
#include "sim_quote.h"

namespace {

// The capture's path, read once: on Windows the environment's text is
// overwritten by the next reading.
char capture_path[4 * 32768];
bool path_read;

// Starts the line "LIBRARY PID KIND: " in buffer.
sim_text line_start(char *buffer, size_t size, const char *library, const char *kind)
{
	// The returned sim_text goes on writing into the caller's buffer, which must outlive it.
	sim_text line = sim_text_in(buffer, size);
	sim_text_add(&line, library);
	sim_text_add(&line, " ");
	sim_text_add_int(&line, static_cast<long long>(sim_process_id()));
	sim_text_add(&line, " ");
	sim_text_add(&line, kind);
	sim_text_add(&line, ": ");
	return line;
}

// Writes the line that ends the run, if it began: its three pieces after
// "setting: ", or a complaint that they are too long.
void setting_line(const char *library, int begun, const char *first, const char *second, const char *third)
{
	char buffer[sim_line_max + 1];

	if (!begun)
		return;
	sim_text line = line_start(buffer, sizeof buffer, library, "setting");
	sim_text_add(&line, first);
	sim_text_add(&line, second);
	sim_text_add(&line, third);
	if (line.full) {
		sim_complain(library, "%s: the setting line is too long", sim_capture_var);
		return;
	}
	static_cast<void>(sim_write_line(library, sim_capture_var, capture_path, line));
}

} // namespace

const char *sim_capture_path()
{
	if (!path_read) {
		const char *path = sim_getenv(sim_capture_var);
		const size_t path_len = path != nullptr && path != sim_unreadable ? strlen(path) : 0;
		if (path_len > 0 && path_len < sizeof capture_path)
			memcpy(capture_path, path, path_len + 1);
		path_read = true;
	}
	return capture_path[0] != '\0' ? capture_path : nullptr;
}

int sim_capture_begin(const char *library, int *begun)
{
	if (*begun)
		return 0;
	if (sim_capture_path() == nullptr) {
		sim_complain(library,
			     "%s is not set: the capture layer runs only under quillon-sim --capture",
			     sim_capture_var);
		return -1;
	}
	// The program's name and arguments are outside text: as words, they
	// stay on their line.
	char buffer[sim_run_line_max + 1];
	sim_text line = line_start(buffer, sizeof buffer, library, "run");
	sim_capture_add_run(&line, sim_capture_version);
	if (line.full) {
		sim_complain(library, "%s: the line that opens the run would be longer than %u bytes",
			     sim_capture_var, static_cast<unsigned>(sim_run_line_max));
		return -1;
	}
	if (sim_write_line(library, sim_capture_var, capture_path, line) != 0)
		return -1;
	*begun = 1;
	return 0;
}

void sim_capture_add_run(sim_text *text, int version)
{
	const char *program = sim_program_name();
	// Version 1 has the quoted name alone, which sim_quote shortens in the middle when it is too
	// long.
	if (version == 1) {
		sim_quoted name;
		sim_text_add(text, sim_quote(&name, program, strlen(program)));
		return;
	}
	sim_text_add_word(text, program);
	int count = 0;
	const char *const *arguments = sim_program_arguments(&count);
	for (int i = 0; i < count; i++) {
		sim_text_add(text, " ");
		sim_text_add_word(text, arguments[i]);
	}
}

int sim_capture_call(const char *library, const char *call, const sim_outcome &outcome)
{
	char buffer[sim_line_max + 1];
	sim_text line = line_start(buffer, sizeof buffer, library, "call");
	sim_text_add_call(&line, call, outcome);
	if (line.full) {
		sim_quoted shown;
		sim_complain(library, "%s: the line of %s is too long", sim_capture_var,
			     sim_quote(&shown, call, strlen(call)));
		return -1;
	}
	return sim_write_line(library, sim_capture_var, capture_path, line);
}

void sim_capture_end(const char *library, int begun, const char *setting_var, const char *items)
{
	setting_line(library, begun, setting_var, "=", items);
}

void sim_capture_unreproducible(const char *library, int begun, const char *why)
{
	setting_line(library, begun, "none (", why, ")");
}
