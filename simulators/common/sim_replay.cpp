#include "sim_replay.h"

#include <cstdio>
#include <cstring>

#include "sim_capture.h"
#include "sim_environment.h"
#include "sim_process.h"
#include "sim_quote.h"

const char sim_replay_var[] = "QUILLON_SIM_REPLAY";
const char sim_replay_state_var[] = "QUILLON_SIM_REPLAY_STATE";

namespace {

const size_t max_calls = 64;

// The run of this process: the calls of the capture's run that it was
// given, and how far it has come.
struct replayed_run {
	int started;
	int failed; // the capture could not be read, or holds no such run
	int number; // 1 for the capture's first run of the library
	char path[1024];
	char calls[max_calls][sim_line_max + 1];
	size_t count;
	size_t next;
};

replayed_run run;

// Reads a line without its line end into line; returns 0 at the end of the
// file. A line too long for a capture is read as far as it fits.
int read_line(FILE *file, char *line, size_t size)
{
	if (fgets(line, static_cast<int>(size), file) == nullptr)
		return 0;
	size_t n = strlen(line);
	if (n > 0 && line[n - 1] != '\n') {
		int c = 0;
		while ((c = fgetc(file)) != EOF && c != '\n') {
		}
	}
	while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
		line[--n] = '\0';
	return 1;
}

// Splits "LIBRARY ID KIND: TEXT"; returns 0 and points at the parts.
int split_line(char *line, const char **library, const char **id, const char **kind, const char **text)
{
	char *space = strchr(line, ' ');
	if (space == nullptr)
		return -1;
	*space = '\0';
	*library = line;
	*id = space + 1;
	space = strchr(space + 1, ' ');
	if (space == nullptr)
		return -1;
	*space = '\0';
	*kind = space + 1;
	char *colon = strstr(space + 1, ": ");
	if (colon == nullptr)
		return -1;
	*colon = '\0';
	*text = colon + 2;
	return 0;
}

const char *shown_path(sim_quoted *shown)
{
	return sim_quote(shown, run.path, strlen(run.path));
}

// Takes the run this process replays from the capture at run.path.
int load_run(const char *library)
{
	char reason[256];
	sim_quoted shown;
	const char *state = sim_getenv(sim_replay_state_var);
	if (state == nullptr || state == sim_unreadable) {
		sim_complain(library, "%s: not set: a replay runs only under quillon-sim --replay",
			     sim_replay_state_var);
		return -1;
	}
	const int claimed = sim_claim_run(state, library, reason, sizeof reason);
	if (claimed < 0) {
		sim_complain(library, "%s: cannot claim a run: %s", sim_replay_state_var, reason);
		return -1;
	}
	run.number = claimed + 1;

	FILE *file = sim_open_for_reading(run.path, reason, sizeof reason);
	if (file == nullptr) {
		sim_complain(library, "cannot read the capture '%s': %s", shown_path(&shown), reason);
		return -1;
	}
	char line[sim_line_max + 64];
	char id[32] = "";
	int runs = 0;
	int in_run = 0;
	if (!read_line(file, line, sizeof line) || strcmp(line, sim_capture_header) != 0) {
		fclose(file);
		sim_complain(library, "'%s' is not a capture (its first line is not '%s')",
			     shown_path(&shown), sim_capture_header);
		return -1;
	}
	while (read_line(file, line, sizeof line)) {
		const char *line_library = nullptr;
		const char *line_id = nullptr;
		const char *kind = nullptr;
		const char *text = nullptr;
		if (split_line(line, &line_library, &line_id, &kind, &text) != 0 ||
		    strcmp(line_library, library) != 0)
			continue;
		if (strcmp(kind, "run") == 0) {
			if (in_run)
				break;
			runs++;
			if (runs == run.number) {
				in_run = 1;
				snprintf(id, sizeof id, "%s", line_id);
			}
			continue;
		}
		if (!in_run || strcmp(line_id, id) != 0)
			continue;
		if (strcmp(kind, "setting") == 0)
			break;
		if (strcmp(kind, "call") == 0 && run.count < max_calls)
			snprintf(run.calls[run.count++], sizeof run.calls[0], "%s", text);
	}
	fclose(file);
	if (!in_run) {
		sim_complain(library, "the capture '%s' holds %d run%s of %s, and this is run %d",
			     shown_path(&shown), runs, runs == 1 ? "" : "s", library, run.number);
		return -1;
	}
	return 0;
}

} // namespace

int sim_replay_call(const char *library, const char *call, sim_outcome *outcome)
{
	sim_quoted shown;

	if (!run.started) {
		const char *path = sim_getenv(sim_replay_var);
		if (path == nullptr)
			return 0;
		run.started = 1;
		if (path == sim_unreadable || strlen(path) >= sizeof run.path) {
			sim_complain(library, "%s: cannot be read whole", sim_replay_var);
			run.failed = 1;
			return -1;
		}
		snprintf(run.path, sizeof run.path, "%s", path);
		if (load_run(library) != 0) {
			run.failed = 1;
			return -1;
		}
	}
	if (run.failed) {
		sim_complain(library, "replay: %s fails, as the replay could not begin", call);
		return -1;
	}

	const size_t place = run.next++;
	if (place >= run.count) {
		sim_complain(library, "replay of run %d of '%s': the run holds %u call%s, and no call %s",
			     run.number, shown_path(&shown), static_cast<unsigned>(run.count),
			     run.count == 1 ? "" : "s", call);
		return -1;
	}
	// "CALL = OUTCOME", the call ending at the last ") = ".
	const char *captured = run.calls[place];
	const char *equals = nullptr;
	for (const char *p = strstr(captured, ") = "); p != nullptr; p = strstr(p + 1, ") = "))
		equals = p + 1;
	const size_t call_len = equals != nullptr ? static_cast<size_t>(equals - captured) : 0;
	if (equals == nullptr || call_len != strlen(call) || memcmp(captured, call, call_len) != 0) {
		sim_quoted shown_call;
		sim_complain(
			library, "replay of run %d of '%s': call %u there is %s, not %s", run.number,
			shown_path(&shown), static_cast<unsigned>(place + 1),
			sim_quote(&shown_call, captured, equals != nullptr ? call_len : strlen(captured)),
			call);
		return -1;
	}
	const char *outcome_text = equals + 3;
	if (sim_parse_outcome(outcome_text, strlen(outcome_text), outcome) != 0) {
		sim_quoted shown_outcome;
		sim_complain(library,
			     "replay of run %d of '%s': call %u there has an outcome it cannot read: %s",
			     run.number, shown_path(&shown), static_cast<unsigned>(place + 1),
			     sim_quote(&shown_outcome, outcome_text, strlen(outcome_text)));
		return -1;
	}
	return 1;
}
