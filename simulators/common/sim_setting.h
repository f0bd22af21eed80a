// Helpers shared by the simulated adapter libraries: reading their
// settings from the environment, and writing the call record.
#ifndef SIM_SETTING_H
#define SIM_SETTING_H

#include <cstddef>
#include <cstdint>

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

// Parses a signed 32-bit number, decimal or 0x hexadecimal, that fills all
// len bytes. Returns 0 and sets *out on success, -1 otherwise.
int sim_parse_int32(const char *text, size_t len, int32_t *out);

// Returns 1 when an open that names serial selects the simulated adapter:
// a null serial (the first adapter found) or its own, "SIM00001".
int sim_serial_matches(const char *serial);

// Returns the value of an environment variable, or nullptr when it is
// unset or empty.
const char *sim_getenv(const char *name);

// Prints one line on standard error, led by the library's name.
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
