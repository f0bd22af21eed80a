#include "sim_replay.h"

#include <cstdio>
#include <cstring>

#include "sim_capture.h"
#include "sim_environment.h"
#include "sim_process.h"
#include "sim_quote.h"
#include "sim_run.h"

namespace {

// The most runs that one group may hold: runs of one command that ran at
// the same time, one after another overlapping the last.
const long long group_max = 1 << 20;

// A run of the replayed command that is open at this place of the
// capture: begun, its setting not yet come.
struct open_run {
	char id[sim_capture_id_size];
	long long index;        // among the runs of the command, from 0
	long long group;        // the first run of its group
	long long group_offset; // where that run begins
	long long begin;        // where this one begins
	long long calls;        // its calls so far
};

// The run of this process: the runs of the capture it may be, and how far
// it has come.
struct replayed_run {
	int checked;    // QUILLON_SIM_REPLAY was read
	int idle;       // no replay is under way
	int unreadable; // its value cannot be read whole
	int started;
	int failed; // the capture could not be read, or holds no such run
	int version;
	long long number;                    // 1 for the capture's first run of the command
	long long first;                     // the first run of its group
	long long last;                      // and the last
	long long group_offset;              // where the first begins
	int single;                          // the group is down to one run:
	char single_id[sim_capture_id_size]; // its id,
	long long cursor;                    // and where its next line is looked for
	long long next;                      // the calls so far
	sim_file file;
	char path[32768];    // the capture, as the user named it
	const char *capture; // where it is opened
	const char *claims;  // the runs claimed, or nullptr: from the environment
	// The state's line of this run's command, its numbers, then what this
	// run claims a run of, "LIBRARY COMMAND" (claim_len bytes, at claim):
	// the command, its program and arguments, is the key_len bytes at key.
	char line[sim_state_numbers + sim_run_line_max + 64];
	char *claim;
	size_t claim_len;
	const char *key;
	size_t key_len;
};

replayed_run run;
sim_capture_reader reader;
open_run open_runs[sim_capture_open_max];
int open_count;
// The runs of the group that match so far, and those that match the call
// too, eight runs to each: side by side, so that a small group touches one
// page of them.
struct group_bits {
	unsigned char alive;
	unsigned char matched;
};
group_bits bits[group_max / 8];

const char *shown_path(sim_quoted *shown)
{
	return sim_quote(shown, run.path, strlen(run.path));
}

const char *shown_key(sim_quoted *shown)
{
	return sim_quote(shown, run.key, run.key_len);
}

bool is_command(const char *text)
{
	return strlen(text) == run.key_len && memcmp(text, run.key, run.key_len) == 0;
}

open_run *find_open(const char *id)
{
	for (int i = 0; i < open_count; i++)
		if (strcmp(open_runs[i].id, id) == 0)
			return &open_runs[i];
	return nullptr;
}

void close_run(open_run *r)
{
	*r = open_runs[--open_count];
}

int add_open(const char *id, long long index, long long offset)
{
	if (open_count == sim_capture_open_max)
		return -1;
	open_run *r = &open_runs[open_count++];
	snprintf(r->id, sizeof r->id, "%s", id);
	r->index = index;
	r->group = index;
	r->group_offset = offset;
	r->begin = offset;
	r->calls = 0;
	return 0;
}

size_t group_bytes()
{
	return static_cast<size_t>(run.last - run.first) / 8 + 1;
}

int read_failed(const char *library)
{
	sim_quoted shown;
	sim_complain(library, "cannot read the capture '%s': %s", shown_path(&shown), reader.reason);
	return -1;
}

// Takes the capture's next line of library's runs into *parts: 1, 0 at
// the end, or -1 when it cannot be read.
int next_line_of(const char *library, sim_capture_line *parts)
{
	char *line = nullptr;
	int got = 0;
	while ((got = sim_capture_next_line(&reader, &line)) > 0)
		if (sim_capture_split(line, parts) == 0 && strcmp(parts->library, library) == 0)
			return 1;
	return got;
}

// Finds the group of the capture's runs of the command that this run may
// be, reading on from where the state's search stands: the one it
// claimed, and every run of the same command that ran at the same time as
// it, or as another of the group. (Runs that started one after another are
// matched in order; among runs that ran at the same time the order is
// chance.) A run is open from its first line until its setting, or until
// its id opens a run anew; two runs ran at the same time when a line of
// the one comes after the other began. Once the group is whole, no line of
// its runs but one that opens a run anew comes after the next run of the
// command begins: the next search goes on from there, and the state keeps
// the group and that place.
int find_group(const char *library, long long claimed, sim_state_record *state)
{
	long long index = state->index; // the command's last run so far
	run.first = -1;
	open_count = 0;
	sim_capture_seek(&reader, state->resume);
	sim_capture_line parts;
	int got = 0;
	while ((got = next_line_of(library, &parts)) > 0) {
		const long long offset = reader.last_offset;
		open_run *r = find_open(parts.id);
		if (strcmp(parts.kind, "run") == 0) {
			if (r != nullptr)
				close_run(r);
			if (!is_command(parts.text))
				continue;
			if (add_open(parts.id, ++index, offset) != 0) {
				sim_complain(library, "the capture has more than %d runs open at once",
					     sim_capture_open_max);
				return -1;
			}
			if (index == claimed) {
				run.first = run.last = claimed;
				run.group_offset = offset;
			}
			continue;
		}
		if (r == nullptr)
			continue;
		if (r->index < index) {
			// Later runs began while this one was open: all of them, and
			// its group, are one group.
			const long long group = r->group;
			const long long group_offset = r->group_offset;
			for (int i = 0; i < open_count; i++) {
				if (open_runs[i].group > group) {
					open_runs[i].group = group;
					open_runs[i].group_offset = group_offset;
				}
			}
			if (run.first >= 0 && (claimed > r->index || run.first == group)) {
				run.first = group;
				run.group_offset = group_offset;
				run.last = index;
			}
		}
		if (strcmp(parts.kind, "setting") == 0)
			close_run(r);
		// The group is whole once none of its runs is open: only an open
		// run's line joins runs.
		bool group_open = false;
		for (int i = 0; i < open_count && run.first >= 0; i++)
			group_open = group_open || open_runs[i].index <= run.last;
		if (run.first >= 0 && !group_open)
			break;
	}
	if (got < 0)
		return read_failed(library);
	if (run.first < 0) {
		sim_quoted shown;
		sim_quoted shown_command;
		sim_complain(library, "the capture '%s' holds %lld run%s of '%s' on %s, and this is run %lld",
			     shown_path(&shown), index + 1, index == 0 ? "" : "s", shown_key(&shown_command),
			     library, claimed + 1);
		return -1;
	}
	state->first = run.first;
	state->last = run.last;
	state->group = run.group_offset;
	// The next run of the command has begun already where it is open
	// still (its group's search goes on at its first line); where it
	// is not (a run left without a line), the search begins anew.
	const open_run *next = nullptr;
	for (int i = 0; i < open_count; i++)
		if (open_runs[i].index == run.last + 1)
			next = &open_runs[i];
	state->resume = index == run.last ? sim_capture_tell(&reader) : next != nullptr ? next->begin : 0;
	state->index = index == run.last || next != nullptr ? run.last : -1;
	return 0;
}

// Finds this run's command's record in the state file, read through the
// capture's reader: into *record, with where its line begins (*at, -1
// where there is none yet) and where the file's whole lines end (*end: a
// line cut short, by a program killed as it wrote, is written over).
// Returns 0, or -1 with the reason in reader.reason.
int find_record(sim_file file, sim_state_record *record, long long *at, long long *end)
{
	sim_capture_read_from(&reader, file);
	*at = -1;
	char *line = nullptr;
	int got = 0;
	while ((got = sim_capture_next_line(&reader, &line)) > 0)
		if (*at < 0 && sim_state_read(line, strlen(line), run.claim, run.claim_len, record))
			*at = reader.last_offset;
	if (got < 0 && (reader.read_failed || !reader.at_end))
		return -1;
	*end = sim_capture_tell(&reader);
	return 0;
}

// Claims the next run of the command from the state file at path, under
// its lock, and finds its group: from the state where the group is known,
// else by reading on in the capture (find_group). Returns 0, or -1 after
// one line.
int claim_run(const char *library, const char *path)
{
	char reason[256];
	const sim_file file = sim_state_open(path, reason, sizeof reason);
	sim_state_record record = sim_state_none;
	long long at = -1;
	long long end = 0;
	int claimed = file != sim_no_file;
	if (claimed && find_record(file, &record, &at, &end) != 0) {
		claimed = 0;
		snprintf(reason, sizeof reason, "%s", reader.reason);
	}
	sim_capture_read_from(&reader, run.file);
	const long long number = record.claimed;
	int found = 0;
	if (claimed && number >= record.first && number <= record.last) {
		run.first = record.first;
		run.last = record.last;
		run.group_offset = record.group;
	} else if (claimed) {
		found = find_group(library, number, &record);
	}
	record.claimed = number + 1;
	const size_t length = sim_state_line(run.line, sizeof run.line, &record, run.claim, run.claim_len);
	claimed = claimed &&
		  sim_file_write_at(file, at >= 0 ? at : end, run.line, length, reason, sizeof reason) == 0;
	char closing[256];
	if (file != sim_no_file && sim_state_close(file, closing, sizeof closing) != 0 && claimed) {
		claimed = 0;
		snprintf(reason, sizeof reason, "%s", closing);
	}
	if (!claimed) {
		sim_complain(library, "%s: cannot claim a run: %s",
			     run.claims != nullptr ? run.claims : sim_replay_state_var, reason);
		return -1;
	}
	if (found != 0)
		return -1;
	run.number = number + 1;
	if (run.last - run.first >= group_max) {
		sim_quoted shown_command;
		sim_complain(library, "run %lld of '%s' ran at the same time as more than %lld others",
			     run.number, shown_key(&shown_command), group_max);
		return -1;
	}
	const size_t count = static_cast<size_t>(run.last - run.first + 1);
	for (size_t i = 0; i < count; i++)
		bits[i / 8].alive = static_cast<unsigned char>(bits[i / 8].alive | 1U << (i % 8));
	return 0;
}

// Takes the run this process replays from the capture at run.path.
int load_run(const char *library)
{
	char reason[256];
	sim_quoted shown;
	const char *state = run.claims != nullptr ? run.claims : sim_getenv(sim_replay_state_var);
	if (state == nullptr || state == sim_unreadable) {
		sim_complain(library, "%s: not set: a replay runs only under quillon-sim --replay",
			     sim_replay_state_var);
		return -1;
	}
	run.file = sim_file_open(run.capture, reason, sizeof reason);
	if (run.file == sim_no_file) {
		sim_complain(library, "cannot read the capture '%s': %s", shown_path(&shown), reason);
		return -1;
	}
	sim_capture_read_from(&reader, run.file);
	char *line = nullptr;
	const int got = sim_capture_next_line(&reader, &line);
	if (got < 0)
		return read_failed(library);
	run.version = got > 0 ? sim_capture_first_line(line, strlen(line)) : 0;
	if (run.version == 0) {
		sim_complain(library, "'%s' is not a capture (its first line is not '%s')",
			     shown_path(&shown), sim_capture_header);
		return -1;
	}

	run.claim = run.line + sim_state_numbers;
	// Room for the line end that the state's line puts after it.
	sim_text claim = sim_text_in(run.claim, sizeof run.line - sim_state_numbers - 1);
	sim_text_add(&claim, library);
	sim_text_add(&claim, " ");
	const size_t key_at = claim.len;
	sim_capture_add_run(&claim, run.version);
	run.key = run.claim + key_at;
	run.key_len = claim.len - key_at;
	run.claim_len = claim.len;
	if (claim.full || run.key_len > sim_run_line_max) {
		sim_complain(library, "the program's name and arguments are longer than %u bytes",
			     static_cast<unsigned>(sim_run_line_max));
		return -1;
	}
	return claim_run(library, state);
}

// Finds the replay once: in the run's own tree, or from
// QUILLON_SIM_REPLAY: no replay, or its path in run.path (unreadable: too
// long to be read whole).
void check_replay()
{
	if (run.checked)
		return;
	run.checked = 1;
	run.capture = run.path;
	if (sim_run_replay(run.path, sizeof run.path, &run.capture, &run.claims) != 0)
		return;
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

// Splits "CALL = OUTCOME" at the last ") = ": returns the length of the
// call, or -1.
long call_length(const char *captured)
{
	const char *equals = strrchr(captured, '=');
	if (equals == nullptr || equals - captured < 2 || equals[-1] != ' ' || equals[-2] != ')' ||
	    equals[1] != ' ')
		return -1;
	return static_cast<long>(equals - 1 - captured);
}

// What a run of the group showed at the call asked for.
struct answer {
	int found;                   // how many runs of the group hold the call
	int differ;                  // runs of the group that hold it answered it otherwise
	char text[sim_line_max + 1]; // the first of them: its call line
	char id[sim_capture_id_size];
	long long after; // where its next line begins
	// The first run of the group that went another way: the call it holds
	// there, or how many calls it holds.
	int missed;
	char other[sim_line_max + 1];
	long long calls;
};

answer found;

void miss(const char *other, long long calls)
{
	if (found.missed)
		return;
	found.missed = 1;
	snprintf(found.other, sizeof found.other, "%s", other != nullptr ? other : "");
	found.calls = calls;
}

// A run that holds another call there (its line in *parts), or no call.
void miss_call(sim_capture_line *parts, long long calls)
{
	const bool call = strcmp(parts->kind, "call") == 0;
	const long n = call ? call_length(parts->text) : -1;
	if (n >= 0)
		parts->text[n] = '\0';
	miss(call ? parts->text : nullptr, calls);
}

void take(const char *id, const char *text, long long after)
{
	found.found++;
	if (found.found > 1) {
		const long a = call_length(found.text);
		const long b = call_length(text);
		if (strcmp(found.text + a, text + b) != 0)
			found.differ = 1;
		return;
	}
	snprintf(found.text, sizeof found.text, "%s", text);
	snprintf(found.id, sizeof found.id, "%s", id);
	found.after = after;
}

bool is_alive(long long index)
{
	const long long i = index - run.first;
	return (bits[i / 8].alive >> (i % 8) & 1U) != 0;
}

void set_matched(long long index)
{
	const long long i = index - run.first;
	bits[i / 8].matched = static_cast<unsigned char>(bits[i / 8].matched | 1U << (i % 8));
}

// Does a call's lines match call: the call text before " = ".
bool same_call(const char *captured, const char *call)
{
	const long n = call_length(captured);
	return n >= 0 && static_cast<size_t>(n) == strlen(call) &&
	       memcmp(captured, call, static_cast<size_t>(n)) == 0;
}

// Looks at the next call of every run of the group that still matches:
// reads the group's lines anew, from where its first run begins.
int look_in_group(const char *library, const char *call)
{
	long long index = run.first - 1;
	for (size_t i = 0; i < group_bytes(); i++)
		bits[i].matched = 0;
	open_count = 0;
	sim_capture_seek(&reader, run.group_offset);
	sim_capture_line parts;
	int got = 0;
	while ((got = next_line_of(library, &parts)) > 0) {
		open_run *r = find_open(parts.id);
		if (strcmp(parts.kind, "run") == 0) {
			if (r != nullptr) {
				miss(nullptr, r->calls);
				close_run(r);
			}
			if (!is_command(parts.text))
				continue;
			index++;
			if (index <= run.last && is_alive(index))
				add_open(parts.id, index, 0);
			if (index >= run.last && open_count == 0)
				break;
			continue;
		}
		if (r == nullptr)
			continue;
		if (strcmp(parts.kind, "call") == 0 && r->calls < run.next) {
			r->calls++;
			continue;
		}
		if (strcmp(parts.kind, "call") == 0 && same_call(parts.text, call)) {
			take(parts.id, parts.text, sim_capture_tell(&reader));
			set_matched(r->index);
		} else {
			miss_call(&parts, r->calls);
		}
		close_run(r);
		if (index >= run.last && open_count == 0)
			break;
	}
	if (got < 0)
		return read_failed(library);
	for (int i = 0; i < open_count; i++)
		miss(nullptr, open_runs[i].calls);
	// Where no run of the group holds the call, the next call is looked
	// for in the same runs, at the next place.
	if (found.found > 0)
		for (size_t i = 0; i < group_bytes(); i++)
			bits[i].alive = bits[i].matched;
	return 0;
}

// Looks at the next call of the one run that is left: its next line.
int look_in_run(const char *library, const char *call)
{
	sim_capture_seek(&reader, run.cursor);
	sim_capture_line parts;
	int got = 0;
	while ((got = next_line_of(library, &parts)) > 0) {
		if (strcmp(parts.id, run.single_id) != 0)
			continue;
		if (strcmp(parts.kind, "call") != 0)
			break;
		if (same_call(parts.text, call)) {
			take(parts.id, parts.text, sim_capture_tell(&reader));
		} else {
			miss_call(&parts, run.next);
			run.cursor = sim_capture_tell(&reader);
		}
		return 0;
	}
	if (got < 0)
		return read_failed(library);
	miss(nullptr, run.next);
	return 0;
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
	sim_quoted shown_command;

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

	found.found = 0;
	found.differ = 0;
	found.missed = 0;
	found.other[0] = '\0';
	found.calls = 0;
	if ((run.single ? look_in_run(library, call) : look_in_group(library, call)) != 0) {
		run.failed = 1;
		return -1;
	}
	const unsigned place = static_cast<unsigned>(run.next + 1);
	run.next++;
	if (!found.found) {
		if (found.other[0] == '\0')
			sim_complain(library,
				     "replay of run %lld of '%s' in '%s': the run holds %lld call%s, and no "
				     "call %s",
				     run.number, shown_key(&shown_command), shown_path(&shown), found.calls,
				     found.calls == 1 ? "" : "s", call);
		else
			sim_complain(library,
				     "replay of run %lld of '%s' in '%s': call %u there is %s, not %s",
				     run.number, shown_key(&shown_command), shown_path(&shown), place,
				     found.other, call);
		return -1;
	}
	if (found.differ) {
		sim_complain(
			library,
			"replay of run %lld of '%s' in '%s': call %u, %s, was answered otherwise in runs of "
			"the command that ran at the same time: which of them this run is cannot be told",
			run.number, shown_key(&shown_command), shown_path(&shown), place, call);
		return -1;
	}
	// Once one run of the group is left, its lines are read on from there.
	run.single = run.single || found.found == 1;
	snprintf(run.single_id, sizeof run.single_id, "%s", found.id);
	run.cursor = found.after;
	const char *outcome_text = found.text + call_length(found.text) + 3;
	if (sim_parse_outcome(outcome_text, strlen(outcome_text), outcome) != 0) {
		sim_quoted shown_outcome;
		sim_complain(
			library,
			"replay of run %lld of '%s' in '%s': call %u there has an outcome it cannot read: %s",
			run.number, shown_key(&shown_command), shown_path(&shown), place,
			sim_quote(&shown_outcome, outcome_text, strlen(outcome_text)));
		return -1;
	}
	return 1;
}
