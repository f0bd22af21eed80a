#include "sim_text.h"

#include <cstring>

// size must be at least 1, for the terminator. A len of size or more is cut to size - 1, which
// add_bytes relies on when it subtracts.
sim_text sim_text_in(char *buffer, size_t size, size_t len)
{
	sim_text text = {buffer, size, len < size ? len : size - 1, 0};
	buffer[text.len] = '\0';
	return text;
}

void sim_text_add_bytes(sim_text *text, const char *piece, size_t n)
{
	const size_t room = text->size - 1 - text->len;
	const size_t taken = n <= room ? n : room;
	memcpy(text->buffer + text->len, piece, taken);
	text->len += taken;
	text->buffer[text->len] = '\0';
	if (taken < n)
		text->full = 1;
}

void sim_text_add_int(sim_text *text, long long value)
{
	char digits[24];
	size_t at = sizeof digits;
	unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
						 : static_cast<unsigned long long>(value);
	do {
		digits[--at] = static_cast<char>('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude > 0);
	if (value < 0)
		digits[--at] = '-';
	sim_text_add_bytes(text, digits + at, sizeof digits - at);
}

void sim_text_escape_byte(char escaped[4], unsigned char byte)
{
	escaped[0] = '\\';
	escaped[1] = 'x';
	escaped[2] = sim_hex_digits[byte >> 4];
	escaped[3] = sim_hex_digits[byte & 15];
}

namespace {

// Whether the byte stands for itself in a shell word.
bool is_plain(char c)
{
	const char others[] = "-_./=:,+@%";
	if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
		return true;
	for (const char *p = others; *p != '\0'; p++)
		if (*p == c)
			return true;
	return false;
}

} // namespace

void sim_text_add_word(sim_text *text, const char *word)
{
	bool plain = *word != '\0';
	bool control = false;
	for (const char *p = word; *p != '\0'; p++) {
		const unsigned char byte = static_cast<unsigned char>(*p);
		if (!is_plain(*p))
			plain = false;
		if (byte < 0x20 || byte == 0x7f)
			control = true;
	}
	if (plain) {
		sim_text_add(text, word);
		return;
	}
	sim_text_add(text, control ? "$'" : "'");
	for (const char *p = word; *p != '\0'; p++) {
		const unsigned char byte = static_cast<unsigned char>(*p);
		if (control && (byte < 0x20 || byte == 0x7f || *p == '\\')) {
			char escaped[4];
			sim_text_escape_byte(escaped, byte);
			sim_text_add_bytes(text, escaped, sizeof escaped);
		} else if (*p == '\'') {
			sim_text_add(text, control ? "\\'" : "'\\''");
		} else {
			sim_text_add_bytes(text, p, 1);
		}
	}
	sim_text_add(text, "'");
}
