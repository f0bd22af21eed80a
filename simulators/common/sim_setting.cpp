/*
 * Cuts a setting's text into items, turns their values into numbers and outcomes, and writes
 * outcomes back in the same form. Items are pointers and lengths into the caller's text, not
 * copies, so that text must outlive them, and the parsers go by length because a piece may end at
 * a comma rather than a null. sim_setting_add_item and sim_setting_read_outcome must change
 * together, since one reads the form that the other writes.
 */
#include "sim_setting.h"

#include <cstring>

#include "sim_quote.h"

// Empty items are returned too: "a,,b" gives "a", an item with key_len 0, then "b". A comma at the
// very end adds no item.
int sim_next_item(const char **cursor, sim_item *item)
{
	const char *start = *cursor;
	const char *end = nullptr;
	const char *equals = nullptr;

	if (start == nullptr || *start == '\0')
		return 0;
	end = strchr(start, ',');
	if (end == nullptr)
		end = start + strlen(start);
	*cursor = (*end == ',') ? end + 1 : end;

	// The search stops at the item's end, so a later item's '=' is not taken. Only the first '='
	// splits: "a=b=c" has the value "b=c".
	equals = static_cast<const char *>(memchr(start, '=', static_cast<size_t>(end - start)));
	item->key = start;
	if (equals == nullptr) {
		item->key_len = static_cast<size_t>(end - start);
		item->value = nullptr;
		item->value_len = 0;
	} else {
		item->key_len = static_cast<size_t>(equals - start);
		item->value = equals + 1;
		item->value_len = static_cast<size_t>(end - equals - 1);
	}
	return 1;
}

int sim_text_is(const char *text, size_t len, const char *word)
{
	return strlen(word) == len && memcmp(text, word, len) == 0;
}

int sim_parse_int32(const char *text, size_t len, int32_t *out)
{
	const char *p = text;
	const char *end = text + len;
	int negative = 0;
	unsigned base = 10;
	int64_t value = 0;

	if (p < end && (*p == '-' || *p == '+')) {
		negative = (*p == '-');
		p++;
	}
	// At least one digit must follow the prefix: a bare "0x" is read as decimal and fails at the
	// x.
	if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
		base = 16;
		p += 2;
	}
	if (p == end)
		return -1;
	for (; p < end; p++) {
		unsigned digit = 0;
		if (*p >= '0' && *p <= '9')
			digit = static_cast<unsigned>(*p - '0');
		else if (base == 16 && *p >= 'a' && *p <= 'f')
			digit = static_cast<unsigned>(*p - 'a' + 10);
		else if (base == 16 && *p >= 'A' && *p <= 'F')
			digit = static_cast<unsigned>(*p - 'A' + 10);
		else
			return -1;
		value = value * base + digit;
		// Checked at each digit, so value cannot overflow 64 bits however long the text. The limit
		// is one above INT32_MAX to let "-2147483648" through; the check after the sign refuses
		// "2147483648".
		if (value > INT64_C(2147483648))
			return -1;
	}
	if (negative)
		value = -value;
	if (value > INT32_MAX || value < INT32_MIN)
		return -1;
	*out = static_cast<int32_t>(value);
	return 0;
}

int sim_serial_matches(const char *serial)
{
	return serial == nullptr || strcmp(serial, "SIM00001") == 0;
}

// Recognised by its address: sim_read_setting compares the pointer with it, not the text.
const char sim_unreadable[] = "";

void sim_complain_unreadable(const char *library, const char *var)
{
	sim_complain(library, "%s: cannot be read whole (32,768 characters or more)", var);
}

void sim_setting_add_item(char *items, size_t size, const char *key, const sim_outcome &outcome)
{
	sim_text text = sim_text_in(items, size, strlen(items));
	if (text.len > 0)
		sim_text_add(&text, ",");
	sim_text_add(&text, key);
	sim_text_add(&text, "=");
	sim_text_add_int(&text, outcome.result);
	if (!outcome.tape)
		return;
	sim_text_add(&text, ":");
	if (outcome.writes_status)
		sim_text_add_int(&text, outcome.status);
	else
		sim_text_add(&text, "none");
}

// outcome->tape is read before anything is written, so the caller must set it first. On failure
// *outcome stays as it was. For a tape call "1:none" gives {1, 1, 0, 0} and "1:5" gives {1, 1, 1,
// 5}; for another call both fail at the colon.
int sim_setting_read_outcome(const char *text, size_t len, sim_outcome *outcome)
{
	const char *colon = static_cast<const char *>(memchr(text, ':', len));
	int32_t result = 0;
	int32_t status = 0;
	if (!outcome->tape) {
		if (sim_parse_int32(text, len, &result) != 0)
			return -1;
		*outcome = {result, 0, 0, 0};
		return 0;
	}
	if (colon == nullptr)
		return -1;
	const char *status_text = colon + 1;
	const size_t status_len = len - static_cast<size_t>(status_text - text);
	if (sim_parse_int32(text, static_cast<size_t>(colon - text), &result) != 0)
		return -1;
	if (sim_text_is(status_text, status_len, "none")) {
		*outcome = {result, 1, 0, 0};
		return 0;
	}
	if (sim_parse_int32(status_text, status_len, &status) != 0)
		return -1;
	*outcome = {result, 1, 1, status};
	return 0;
}
