// The form of a capture's lines, read in one place by the runners and the
// replay: the first line, which names the form's version, and the lines
// "LIBRARY ID KIND: TEXT" of the runs (see sim_capture.h); and the form of
// the replay's state file, a line for each command claimed.
#ifndef SIM_CAPTURE_FORM_H
#define SIM_CAPTURE_FORM_H

#include <cstddef>

// The first line of every capture written now. Version 1 (tools 1.1)
// showed only the program's name in a run's line; version 2 shows its
// arguments too, each word as a shell reads it back.
constexpr char sim_capture_header[] = "quillon-sim capture 2";
const int sim_capture_version = 2;

// The longest line a replay reads: far longer than any line a capture
// layer writes (sim_run_line_max).
const size_t sim_capture_line_max = 65535;

// Returns the version (1 or 2) that the first line of a capture names,
// the len bytes at line without their line end, or 0 when it is not the
// first line of a capture.
int sim_capture_first_line(const char *line, size_t len);

// The room for a run's id (a process id), with its terminator: lines of
// a longer id are no run's, and the runners and the replay pass them over.
const size_t sim_capture_id_size = 24;

// A line of a run, split in place.
struct sim_capture_line {
	char *library;
	char *id;
	char *kind; // "run", "call" or "setting"
	char *text;
};

// Splits "LIBRARY ID KIND: TEXT" (the terminated text at line, without its
// line end) in place into *out. Returns 0, or -1 when the line is not of
// that form or its id is longer than a run's (sim_capture_id_size).
int sim_capture_split(char *line, sim_capture_line *out);

// A capture read a line at a time from any place, with no limit on its
// length but that of a line. (Its buffer begins a page, which pads it.)
struct sim_capture_reader { // NOLINT(clang-analyzer-optin.performance.Padding)
	long long file;     // a sim_file (sim_process.h)
	long long start;    // where in the file buffer[0] is
	size_t pos;
	size_t fill;
	int at_end;
	int read_failed;                     // the system failed to read it
	long long last_offset;               // where the line taken last begins
	char reason[256];                    // why the reading failed
	char line[sim_capture_line_max + 1]; // the line taken last
	// Read a page at a time, from its start: a short capture touches one
	// page of it.
	alignas(4096) char buffer[sim_capture_line_max + 2];
};

// Starts reading the file (opened by the caller) at its beginning.
void sim_capture_read_from(sim_capture_reader *reader, long long file);

// Goes on reading at offset.
void sim_capture_seek(sim_capture_reader *reader, long long offset);

// Takes the next line, without its line end, into *line (reader->line,
// which the caller may change), and where it begins into
// reader->last_offset. Returns 1, 0 at the end, or -1 with the reason in
// reader->reason (the file cannot be read, or a line is longer than
// sim_capture_line_max).
int sim_capture_next_line(sim_capture_reader *reader, char **line);

// Where the line after the last one taken begins.
long long sim_capture_tell(const sim_capture_reader *reader);

// The most runs that may be open at once (begun, not ended by their
// setting) in a capture, for each library.
const int sim_capture_open_max = 4096;

// What is wrong with a capture, found by sim_capture_check.
enum sim_capture_fault {
	sim_capture_sound = 0,
	sim_capture_unreadable = -1, // the system's reason
	sim_capture_not_one = -2,    // its first line is not a capture's
	sim_capture_too_big = -3,    // it goes beyond a limit
};

// Reads the whole capture from its beginning, as the runners do before a
// replay runs anything: its first line, the length of each line, and how
// many runs are open at once. Returns sim_capture_sound, or what is wrong,
// said in reader->reason.
int sim_capture_check(sim_capture_reader *reader);

// The replay's state file: a line for each command whose runs were
// claimed, "CLAIMED FIRST LAST GROUP RESUME INDEX LIBRARY COMMAND\n", its
// numbers of a fixed width, so that the line is written again in place:
// how many runs of the command were claimed; the group of runs that ran
// at the same time that the last one claimed belongs to (the first and
// last of them, counted from 0 among the command's runs, and where the
// first begins in the capture); and where the search for the next group
// goes on (the capture's offset, and the last run of the command before
// it).
struct sim_state_record {
	long long claimed;
	long long first;
	long long last;
	long long group;
	long long resume;
	long long index;
};
const int sim_state_fields = 6;
const size_t sim_state_width = 20;                                         // each number's, a blank after it
const size_t sim_state_numbers = sim_state_fields * (sim_state_width + 1); // where the key begins

// The record of a command that no run has claimed yet: no group, the
// search from the capture's start.
const sim_state_record sim_state_none = {0, -1, -1, 0, 0, -1};

// Writes record's line for the key_len bytes at key ("LIBRARY COMMAND")
// into text (size bytes; the key may stand in it already, at
// sim_state_numbers). Returns its length, or 0 where it does not fit.
size_t sim_state_line(char *text, size_t size, const sim_state_record *record, const char *key,
		      size_t key_len);

// Reads the len bytes at line, without their line end: returns 1 when it
// is the record of key (key_len bytes), into *record; 0 when it is
// another's, or not a record.
int sim_state_read(const char *line, size_t len, const char *key, size_t key_len, sim_state_record *record);

#endif
