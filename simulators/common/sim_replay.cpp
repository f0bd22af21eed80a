#include "sim_replay.h"

#include <cstdio>
#include <cstring>

#include "sim_capture.h"
#include "sim_environment.h"
#include "sim_process.h"
#include "sim_quote.h"
#include "sim_run.h"

sim_claims sim_claims_of(const char *library)
{
	sim_claims claims = {library, strlen(library), 0, 1, 0, {}, 0};
	const int n = snprintf(claims.line, sizeof claims.line, "%s\n", library);
	claims.line_len = n > 0 && static_cast<size_t>(n) < sizeof claims.line ? static_cast<size_t>(n) : 0;
	return claims;
}

void sim_claims_read(sim_claims *claims, const char *piece, size_t len)
{
	for (size_t i = 0; i < len; i++) {
		if (piece[i] == '\n') {
			if (claims->matches && claims->column == claims->library_len)
				claims->count++;
			claims->column = 0;
			claims->matches = 1;
			continue;
		}
		claims->matches = claims->matches && claims->column < claims->library_len &&
				  claims->library[claims->column] == piece[i];
		claims->column++;
	}
}

namespace {

const size_t max_calls = 64;

// The run of this process: the calls of the capture's run that it was
// given, and how far it has come.
struct replayed_run {
	int checked;    // QUILLON_SIM_REPLAY was read
	int idle;       // no replay is under way
	int unreadable; // its value cannot be read whole
	int started;
	int failed; // the capture could not be read, or holds no such run
	int number; // 1 for the capture's first run of the library
	char path[1024];
	const char *calls[max_calls]; // in the capture, read whole
	size_t count;
	size_t next;
};

replayed_run run;

// The capture, read whole: a capture is some hundred bytes a run.
const size_t capture_max = 1 << 20;
char capture[capture_max + 1];

// Takes the next line of the capture from *cursor, without its line end,
// in place; returns nullptr at the end.
char *next_line(char **cursor)
{
	char *line = *cursor;
	if (*line == '\0')
		return nullptr;
	char *end = strchr(line, '\n');
	if (end != nullptr) {
		*cursor = end + 1;
	} else {
		end = line + strlen(line);
		*cursor = end;
	}
	if (end > line && end[-1] == '\r')
		end--;
	*end = '\0';
	return line;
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

	const long size = sim_read_file(run.path, capture, capture_max + 1, reason, sizeof reason);
	if (size < 0) {
		sim_complain(library, "cannot read the capture '%s': %s", shown_path(&shown), reason);
		return -1;
	}
	if (static_cast<size_t>(size) > capture_max) {
		sim_complain(library, "the capture '%s' is longer than 1 MiB", shown_path(&shown));
		return -1;
	}
	capture[size] = '\0';
	char *cursor = capture;
	const char *line = next_line(&cursor);
	if (line == nullptr || strcmp(line, sim_capture_header) != 0) {
		sim_complain(library, "'%s' is not a capture (its first line is not '%s')",
			     shown_path(&shown), sim_capture_header);
		return -1;
	}
	const char *id = "";
	int runs = 0;
	int in_run = 0;
	char *text_line = nullptr;
	while ((text_line = next_line(&cursor)) != nullptr) {
		const char *line_library = nullptr;
		const char *line_id = nullptr;
		const char *kind = nullptr;
		const char *text = nullptr;
		if (split_line(text_line, &line_library, &line_id, &kind, &text) != 0 ||
		    strcmp(line_library, library) != 0)
			continue;
		if (strcmp(kind, "run") == 0) {
			if (in_run && strcmp(line_id, id) == 0)
				break;
			runs += in_run ? 0 : 1;
			if (!in_run && runs == run.number) {
				in_run = 1;
				id = line_id;
			}
			continue;
		}
		if (!in_run || strcmp(line_id, id) != 0)
			continue;
		if (strcmp(kind, "setting") == 0)
			break;
		if (strcmp(kind, "call") == 0 && run.count < max_calls)
			run.calls[run.count++] = text;
	}
	if (!in_run) {
		sim_complain(library, "the capture '%s' holds %d run%s of %s, and this is run %d",
			     shown_path(&shown), runs, runs == 1 ? "" : "s", library, run.number);
		return -1;
	}
	return 0;
}

// Reads QUILLON_SIM_REPLAY once: no replay, or its path in run.path
// (unreadable: too long to be read whole).
void check_replay()
{
	if (run.checked)
		return;
	run.checked = 1;
	const char *path = sim_getenv(sim_replay_var);
	if (path == nullptr) {
		run.idle = 1;
		return;
	}
	const size_t length = path == sim_unreadable ? sizeof run.path : strlen(path);
	if (length >= sizeof run.path) {
		run.unreadable = 1;
		return;
	}
	memcpy(run.path, path, length + 1);
}

} // namespace

int sim_replaying()
{
	check_replay();
	return !run.idle;
}

int sim_replay_call(const char *library, const char *call, sim_outcome *outcome)
{
	sim_quoted shown;

	if (!sim_replaying())
		return 0;
	// A replay answers inside a run only, as the simulators do.
	if (!sim_run_marked())
		return -1;
	if (!run.started) {
		run.started = 1;
		if (run.unreadable) {
			sim_complain(library, "%s: cannot be read whole", sim_replay_var);
			run.failed = 1;
			return -1;
		}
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
	const char *equals = strrchr(captured, '=');
	if (equals != nullptr && (equals - captured < 2 || equals[-1] != ' ' || equals[-2] != ')'))
		equals = nullptr;
	else if (equals != nullptr)
		equals--;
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
