#include "sim_capture.h"

#include <cstdio>
#include <cstring>

#include "sim_environment.h"
#include "sim_process.h"
#include "sim_quote.h"

const char sim_capture_header[] = "quillon-sim capture 1";
const char sim_capture_var[] = "QUILLON_SIM_CAPTURE";

namespace {

int run_begun;

// Writes "LIBRARY PID KIND: TEXT" to the capture.
int capture_line(const char *library, const char *kind, const char *text)
{
	char line[sim_line_max + 1];
	const int n = snprintf(line, sizeof line, "%s %lu %s: %s", library, sim_process_id(), kind, text);

	if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
		sim_complain(library, "%s: the %s line is too long", sim_capture_var, kind);
		return -1;
	}
	return sim_write_line(library, sim_capture_var, line);
}

} // namespace

int sim_capture_begin(const char *library)
{
	if (run_begun)
		return 0;
	if (sim_getenv(sim_capture_var) == nullptr) {
		sim_complain(library,
			     "%s is not set: the capture layer runs only under quillon-sim --capture",
			     sim_capture_var);
		return -1;
	}
	if (capture_line(library, "run", sim_program_name()) != 0)
		return -1;
	run_begun = 1;
	return 0;
}

int sim_capture_call(const char *library, const char *call, const sim_outcome &outcome)
{
	char text[sim_line_max + 1];

	if (sim_format_call(text, sizeof text, call, outcome) != 0) {
		sim_complain(library, "%s: the line of %s is too long", sim_capture_var, call);
		return -1;
	}
	return capture_line(library, "call", text);
}

void sim_capture_end(const char *library, const char *setting_var, const char *items)
{
	char text[sim_line_max + 1];

	if (!run_begun)
		return;
	snprintf(text, sizeof text, "%s=%s", setting_var, items);
	static_cast<void>(capture_line(library, "setting", text));
}

void sim_capture_item(char *items, size_t size, const char *key, const sim_outcome &outcome)
{
	const size_t used = strlen(items);
	const char *comma = used == 0 ? "" : ",";
	const int result = static_cast<int>(outcome.result);

	if (!outcome.tape)
		snprintf(items + used, size - used, "%s%s=%d", comma, key, result);
	else if (outcome.writes_status)
		snprintf(items + used, size - used, "%s%s=%d:%d", comma, key, result,
			 static_cast<int>(outcome.status));
	else
		snprintf(items + used, size - used, "%s%s=%d:none", comma, key, result);
}
