// Reading a simulated library's setting (QUILLON_SIM, QUILLON_VIREO_SIM)
// from the environment, item by item. The settings are described in
// quillon-sim(1).
#ifndef SIM_SETTING_H
#define SIM_SETTING_H

#include <cstddef>
#include <cstdint>

#include "sim_environment.h"
#include "sim_record.h"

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

// The outcome of a call in a setting: "RESULT", or for a tape call
// "RESULT:STATUS", or "RESULT:none" where the call writes no status. These
// two, the writer and the reader, are the one place of that form.

// Appends ",key=OUTCOME" (or "key=OUTCOME" first) to the setting's items
// in items.
void sim_setting_add_item(char *items, size_t size, const char *key, const sim_outcome &outcome);

// Reads the len bytes at text, an outcome of the form that outcome->tape
// says, into *outcome. Returns 0, or -1 when the text is not of that form.
int sim_setting_read_outcome(const char *text, size_t len, sim_outcome *outcome);

// Returns 1 when an open that names serial selects the simulated adapter:
// a null serial (the first adapter found) or its own, "SIM00001".
int sim_serial_matches(const char *serial);

#endif
