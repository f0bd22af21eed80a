#include "sim_capture_form.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "sim_process.h"

int sim_capture_first_line(const char *line, size_t len)
{
	const char stem[] = "quillon-sim capture ";
	const size_t stem_len = sizeof stem - 1;
	if (len != stem_len + 1 || memcmp(line, stem, stem_len) != 0)
		return 0;
	const char version = line[stem_len];
	return version == '1' ? 1 : version == '2' ? 2 : 0;
}

int sim_capture_split(char *line, sim_capture_line *out)
{
	char *space = strchr(line, ' ');
	if (space == nullptr || space == line)
		return -1;
	*space = '\0';
	out->library = line;
	out->id = space + 1;
	space = strchr(space + 1, ' ');
	if (space == nullptr || space == out->id ||
	    static_cast<size_t>(space - out->id) >= sim_capture_id_size)
		return -1;
	*space = '\0';
	out->kind = space + 1;
	char *colon = strstr(space + 1, ": ");
	if (colon == nullptr)
		return -1;
	*colon = '\0';
	out->text = colon + 2;
	return 0;
}

void sim_capture_read_from(sim_capture_reader *reader, long long file)
{
	reader->file = file;
	reader->reason[0] = '\0';
	reader->read_failed = 0;
	// Nothing of what was read before, of another file perhaps, is kept.
	reader->start = 0;
	reader->pos = 0;
	reader->fill = 0;
	reader->at_end = 0;
}

void sim_capture_seek(sim_capture_reader *reader, long long offset)
{
	if (offset >= reader->start && offset <= reader->start + static_cast<long long>(reader->fill)) {
		reader->pos = static_cast<size_t>(offset - reader->start);
		return;
	}
	reader->start = offset;
	reader->pos = 0;
	reader->fill = 0;
	reader->at_end = 0;
}

long long sim_capture_tell(const sim_capture_reader *reader)
{
	return reader->start + static_cast<long long>(reader->pos);
}

int sim_capture_next_line(sim_capture_reader *reader, char **line)
{
	const size_t room = sizeof reader->buffer - 1;
	for (;;) {
		char *begin = reader->buffer + reader->pos;
		char *end = static_cast<char *>(memchr(begin, '\n', reader->fill - reader->pos));
		// Every line of a capture ends with its line end: a last line
		// without one was cut short, its last value perhaps with it.
		if (end == nullptr && reader->at_end && reader->pos < reader->fill) {
			snprintf(reader->reason, sizeof reader->reason,
				 "its last line, at byte %lld, has no line end: the capture was cut short",
				 reader->start + static_cast<long long>(reader->pos));
			return -1;
		}
		if (end != nullptr) {
			reader->last_offset = sim_capture_tell(reader);
			reader->pos = static_cast<size_t>(end - reader->buffer) +
				      (end < reader->buffer + reader->fill ? 1 : 0);
			if (end > begin && end[-1] == '\r')
				end--;
			// The line is taken out, so that the buffer can be read again.
			const size_t len = static_cast<size_t>(end - begin);
			memcpy(reader->line, begin, len);
			reader->line[len] = '\0';
			*line = reader->line;
			return 1;
		}
		if (reader->at_end)
			return 0;
		// Keeps the start of the line, and reads on after it.
		if (reader->pos > 0) {
			memmove(reader->buffer, begin, reader->fill - reader->pos);
			reader->start += static_cast<long long>(reader->pos);
			reader->fill -= reader->pos;
			reader->pos = 0;
		}
		if (reader->fill == room) {
			snprintf(reader->reason, sizeof reader->reason,
				 "the line at byte %lld is longer than %u bytes", reader->start,
				 static_cast<unsigned>(sim_capture_line_max));
			return -1;
		}
		// A piece at a time: a short capture touches little of the buffer.
		const size_t piece = room - reader->fill < 4096 ? room - reader->fill : 4096;
		const long n = sim_file_read_at(
			reader->file, reader->start + static_cast<long long>(reader->fill),
			reader->buffer + reader->fill, piece, reader->reason, sizeof reader->reason);
		if (n < 0) {
			reader->read_failed = 1;
			return -1;
		}
		if (n == 0)
			reader->at_end = 1;
		reader->fill += static_cast<size_t>(n);
	}
}

namespace {

// A run that is open: its library's place in the table, and its id.
struct open_run {
	int library;
	char id[sim_capture_id_size];
};

// The runs open at once, of every library the capture names (up to
// eight), and how many of each library's.
const int library_max = 8;
open_run open_runs[library_max * sim_capture_open_max];
const char *libraries[library_max];
int open_counts[library_max];

int library_number(const char *library)
{
	for (int i = 0; i < library_max; i++) {
		if (libraries[i] == nullptr) {
			return -1;
		}
		if (strcmp(libraries[i], library) == 0)
			return i;
	}
	return -1;
}

} // namespace

int sim_capture_check(sim_capture_reader *reader)
{
	// The library names are kept as the first line of each that was seen
	// holds them: the check copies them out of the buffer.
	static char names[library_max][64];
	int named = 0;
	int open_count = 0;
	char *line = nullptr;
	sim_capture_seek(reader, 0);
	int got = sim_capture_next_line(reader, &line);
	if (got < 0)
		return reader->read_failed ? sim_capture_unreadable : sim_capture_too_big;
	if (got == 0 || sim_capture_first_line(line, strlen(line)) == 0) {
		snprintf(reader->reason, sizeof reader->reason, "its first line is not '%s'",
			 sim_capture_header);
		return sim_capture_not_one;
	}
	for (int i = 0; i < library_max; i++) {
		libraries[i] = nullptr;
		open_counts[i] = 0;
	}
	while ((got = sim_capture_next_line(reader, &line)) > 0) {
		sim_capture_line parts;
		if (sim_capture_split(line, &parts) != 0)
			continue;
		int library = library_number(parts.library);
		if (library < 0 && named < library_max && strlen(parts.library) < sizeof names[0]) {
			snprintf(names[named], sizeof names[0], "%s", parts.library);
			libraries[named] = names[named];
			library = named++;
		}
		if (library < 0)
			continue;
		const bool opens = strcmp(parts.kind, "run") == 0;
		const bool ends = strcmp(parts.kind, "setting") == 0;
		if (!opens && !ends)
			continue;
		// A run ends at its setting, or where its id opens a run anew.
		for (int i = 0; i < open_count; i++) {
			if (open_runs[i].library == library && strcmp(open_runs[i].id, parts.id) == 0) {
				open_runs[i] = open_runs[--open_count];
				open_counts[library]--;
				break;
			}
		}
		if (!opens)
			continue;
		if (open_counts[library] == sim_capture_open_max) {
			snprintf(reader->reason, sizeof reader->reason,
				 "more than %d runs of %s are open at once at byte %lld",
				 sim_capture_open_max, parts.library, reader->last_offset);
			return sim_capture_too_big;
		}
		open_runs[open_count].library = library;
		snprintf(open_runs[open_count].id, sizeof open_runs[0].id, "%s", parts.id);
		open_count++;
		open_counts[library]++;
	}
	if (got < 0)
		return reader->read_failed ? sim_capture_unreadable : sim_capture_too_big;
	return sim_capture_sound;
}

size_t sim_state_line(char *text, size_t size, const sim_state_record *record, const char *key,
		      size_t key_len)
{
	const long long numbers[sim_state_fields] = {record->claimed, record->first,  record->last,
						     record->group,   record->resume, record->index};
	const size_t length = sim_state_numbers + key_len + 1;
	if (length > size)
		return 0;
	char *at = text;
	for (long long number : numbers) {
		// Written by hand: snprintf would cost more than the rest of a
		// claim.
		unsigned long long left = number < 0 ? 0ULL - static_cast<unsigned long long>(number)
						     : static_cast<unsigned long long>(number);
		for (size_t digit = sim_state_width; digit-- > 0; left /= 10)
			at[digit] = static_cast<char>('0' + left % 10);
		if (number < 0)
			at[0] = '-';
		at[sim_state_width] = ' ';
		at += sim_state_width + 1;
	}
	memmove(at, key, key_len);
	text[length - 1] = '\n';
	return length;
}

int sim_state_read(const char *line, size_t len, const char *key, size_t key_len, sim_state_record *record)
{
	if (len != sim_state_numbers + key_len || memcmp(line + sim_state_numbers, key, key_len) != 0)
		return 0;
	long long *const fields[sim_state_fields] = {&record->claimed, &record->first,  &record->last,
						     &record->group,   &record->resume, &record->index};
	for (int i = 0; i < sim_state_fields; i++) {
		const char *field = line + static_cast<size_t>(i) * (sim_state_width + 1);
		if (field[sim_state_width] != ' ')
			return 0;
		long long value = 0;
		bool negative = field[0] == '-';
		for (size_t c = negative ? 1 : 0; c < sim_state_width; c++) {
			if (field[c] < '0' || field[c] > '9' || value > (LLONG_MAX - 9) / 10)
				return 0;
			value = value * 10 + (field[c] - '0');
		}
		*fields[i] = negative ? -value : value;
	}
	return 1;
}
