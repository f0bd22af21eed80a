// Helpers shared by the simulated adapter libraries: reading their
// settings from the environment, and writing the call record.
#ifndef SIM_SETTING_H
#define SIM_SETTING_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sim_environment.h"

// One comma-separated item of a setting: "word" or "key=value".
struct sim_item {
	const char *key;
	size_t key_len;
	const char *value; // nullptr when the item has no '='
	size_t value_len;
};

// Reads the next item from *cursor and advances it. Returns 1 when an item
// was read, 0 at the end of the text.
int sim_next_item(const char **cursor, sim_item *item);

// Returns 1 when the len bytes at text are exactly word.
int sim_text_is(const char *text, size_t len, const char *word);

// Parses a signed 32-bit number that fills all len bytes: an optional sign
// (+ or -), then decimal digits (leading zeros allowed) or 0x and
// hexadecimal digits of either case. Returns 0 and sets *out on success,
// -1 otherwise.
int sim_parse_int32(const char *text, size_t len, int32_t *out);

// Complains, for library, that variable var cannot be read whole.
void sim_complain_unreadable(const char *library, const char *var);

// Reads the setting in environment variable var, item by item from left to
// right: a word is handed to scenario, a key=value item to outcome, and an
// empty item is passed over. Each returns 0, or -1 after one line on
// standard error. Returns 0 when every item was taken (also when the
// variable is unset or empty), -1 at the first that was not, or after a
// complaint of library's when the setting cannot be read whole.
template <typename Behaviour>
int sim_read_setting(const char *library, const char *var, Behaviour *behaviour,
		     int (*scenario)(const sim_item &item, Behaviour *behaviour),
		     int (*outcome)(const sim_item &item, Behaviour *behaviour))
{
	const char *cursor = sim_getenv(var);
	sim_item item = {};

	if (cursor == sim_unreadable) {
		sim_complain_unreadable(library, var);
		return -1;
	}

	while (sim_next_item(&cursor, &item)) {
		if (item.key_len == 0 && item.value == nullptr)
			continue;
		int rc = item.value == nullptr ? scenario(item, behaviour) : outcome(item, behaviour);
		if (rc != 0)
			return -1;
	}
	return 0;
}

// Returns how the call record shows a handle: "handle" for the open adapter,
// "<closed handle>" for it after the close, "NULL", or "<unknown handle>".
const char *sim_describe_handle(const void *handle, const void *adapter, int adapter_is_open);

// Returns 1 when an open that names serial selects the simulated adapter:
// a null serial (the first adapter found) or its own, "SIM00001".
int sim_serial_matches(const char *serial);

// The longest piece of outside text (an item of a setting, a path) that a
// complaint shows.
const size_t sim_quote_max = 160;

struct sim_quoted {
	char text[sim_quote_max + 1];
};

// Returns the len bytes at text in a form fit for a one-line complaint,
// written to *out: line feeds, carriage returns and tabs as \n, \r and \t,
// other control characters and bytes that are not UTF-8 as \xHH, and the
// characters that show nothing or turn the line around (format characters,
// bidirectional controls, line and paragraph separators) as \u{hex}. Text that
// would be longer than sim_quote_max bytes is shortened in the middle, to
// its start, "..." and its end.
const char *sim_quote(sim_quoted *out, const char *text, size_t len);

// Room for a list of names: "a, b or c".
struct sim_names {
	char text[256];
};

// Returns the names of the table's entries as "a, b or c", written to *out.
template <typename Entry, size_t count>
const char *sim_list_names(sim_names *out, const Entry (&table)[count])
{
	size_t used = 0;

	out->text[0] = '\0';
	for (size_t i = 0; i < count && used < sizeof out->text; i++) {
		const char *separator = i == 0 ? "" : (i + 1 == count ? " or " : ", ");
		const int n =
			snprintf(out->text + used, sizeof out->text - used, "%s%s", separator, table[i].name);
		if (n < 0)
			break;
		used += static_cast<size_t>(n);
	}
	return out->text;
}

// Prints one line on standard error, led by the library's name. Outside
// text goes in through sim_quote.
void sim_complain(const char *library, const char *format, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 2, 3)))
#endif
	;

// Appends one line to the call record named by the environment variable
// record_var, if it is set. Returns 0 when the line was written or no
// record is kept, -1 (after a complaint) when the file cannot be written.
int sim_record(const char *library, const char *record_var, const char *format, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 3, 4)))
#endif
	;

#endif
