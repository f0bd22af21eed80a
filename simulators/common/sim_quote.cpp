#include "sim_quote.h"

#ifdef _WIN32
#include "console_text.h"
#else
#include <cerrno>

#include "linux/sim_system.h"
#endif

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

// The printable form of one character of outside text, at most eight bytes.
struct shown_unit {
	char text[16];
	size_t len;
};

// The characters that show nothing or change how the rest of a line shows:
// Unicode's format characters (general category Cf, the bidirectional
// controls among them) and the line and paragraph separators.
struct code_range {
	uint32_t first;
	uint32_t last;
};
const code_range invisible[] = {
	{0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},   {0x070f, 0x070f},
	{0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},   {0x2028, 0x202e},
	{0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
	{0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
	{0xe0020, 0xe007f},
};

int is_invisible(uint32_t code)
{
	for (const code_range &range : invisible)
		if (code >= range.first && code <= range.last)
			return 1;
	return 0;
}

// Returns the code point of the valid UTF-8 sequence of len bytes at p.
uint32_t code_point(const unsigned char *p, size_t len)
{
	uint32_t code = len == 2 ? (p[0] & 0x1fU) : (len == 3 ? (p[0] & 0x0fU) : (p[0] & 0x07U));
	for (size_t i = 1; i < len; i++)
		code = (code << 6) | (p[i] & 0x3fU);
	return code;
}

int is_continuation(const unsigned char *p, const unsigned char *end, unsigned char low, unsigned char high)
{
	return p < end && *p >= low && *p <= high;
}

// Returns the length of the UTF-8 sequence at p, or 0 when it is not one
// (a stray byte, an overlong form, a surrogate, beyond U+10FFFF, cut off).
size_t utf8_length(const unsigned char *p, const unsigned char *end)
{
	const unsigned char c = *p;

	if (c >= 0xc2 && c <= 0xdf)
		return is_continuation(p + 1, end, 0x80, 0xbf) ? 2 : 0;
	if (c >= 0xe0 && c <= 0xef) {
		const unsigned char low = c == 0xe0 ? 0xa0 : 0x80;
		const unsigned char high = c == 0xed ? 0x9f : 0xbf;
		return is_continuation(p + 1, end, low, high) && is_continuation(p + 2, end, 0x80, 0xbf) ? 3
													 : 0;
	}
	if (c >= 0xf0 && c <= 0xf4) {
		const unsigned char low = c == 0xf0 ? 0x90 : 0x80;
		const unsigned char high = c == 0xf4 ? 0x8f : 0xbf;
		return is_continuation(p + 1, end, low, high) && is_continuation(p + 2, end, 0x80, 0xbf) &&
				       is_continuation(p + 3, end, 0x80, 0xbf)
			       ? 4
			       : 0;
	}
	return 0;
}

void escape_bytes(const unsigned char *p, size_t count, shown_unit *unit)
{
	unit->len = 0;
	for (size_t i = 0; i < count; i++) {
		sim_text_escape_byte(unit->text + unit->len, p[i]);
		unit->len += 4;
	}
}

// \u{hex} for the code point.
void escape_code(uint32_t code, shown_unit *unit)
{
	int shift = 20;
	while (shift > 0 && (code >> shift) == 0)
		shift -= 4;
	unit->len = 0;
	unit->text[unit->len++] = '\\';
	unit->text[unit->len++] = 'u';
	unit->text[unit->len++] = '{';
	for (; shift >= 0; shift -= 4)
		unit->text[unit->len++] = sim_hex_digits[(code >> shift) & 15];
	unit->text[unit->len++] = '}';
}

// Reads one character at p into *unit. Returns the number of bytes read.
size_t next_unit(const unsigned char *p, const unsigned char *end, shown_unit *unit)
{
	const unsigned char c = *p;

	if (c == '\n' || c == '\r' || c == '\t') {
		unit->text[0] = '\\';
		unit->text[1] = c == '\n' ? 'n' : (c == '\r' ? 'r' : 't');
		unit->len = 2;
		return 1;
	}
	if (c < 0x20 || c == 0x7f) {
		escape_bytes(p, 1, unit);
		return 1;
	}
	if (c < 0x80) {
		unit->text[0] = static_cast<char>(c);
		unit->len = 1;
		return 1;
	}
	const size_t len = utf8_length(p, end);
	if (len == 0) {
		escape_bytes(p, 1, unit);
		return 1;
	}
	// U+0080 to U+009F are control characters too.
	if (len == 2 && c == 0xc2 && p[1] < 0xa0) {
		escape_bytes(p, 2, unit);
		return 2;
	}
	const uint32_t code = code_point(p, len);
	if (is_invisible(code)) {
		escape_code(code, unit);
		return len;
	}
	memcpy(unit->text, p, len);
	unit->len = len;
	return len;
}

} // namespace

const char *sim_quote(sim_quoted *out, const char *text, size_t len)
{
	const unsigned char *begin = reinterpret_cast<const unsigned char *>(text);
	const unsigned char *end = begin + len;
	const char gap[] = "...";
	const size_t gap_len = sizeof gap - 1;
	shown_unit unit = {};
	size_t total = 0;

	for (const unsigned char *p = begin; p < end;) {
		p += next_unit(p, end, &unit);
		total += unit.len;
	}

	// The start takes half of the room, the end the rest; a character is
	// shown whole or not at all.
	const size_t head_room = total > sim_quote_max ? (sim_quote_max - gap_len) / 2 : total;
	const size_t tail_from =
		total > sim_quote_max ? total - (sim_quote_max - gap_len - head_room) : total;
	size_t shown = 0;
	size_t used = 0;
	int in_head = 1;
	for (const unsigned char *p = begin; p < end;) {
		p += next_unit(p, end, &unit);
		if (in_head && shown + unit.len > head_room) {
			in_head = 0;
			memcpy(out->text + used, gap, gap_len);
			used += gap_len;
		}
		if (in_head || shown >= tail_from) {
			memcpy(out->text + used, unit.text, unit.len);
			used += unit.len;
		}
		shown += unit.len;
	}
	out->text[used] = '\0';
	return out->text;
}

void sim_text_add_quoted(sim_text *text, const char *piece, size_t len)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(piece);
	const unsigned char *end = p + len;
	shown_unit unit = {};
	while (p < end && !text->full) {
		p += next_unit(p, end, &unit);
		sim_text_add_bytes(text, unit.text, unit.len);
	}
}

// clang-analyzer's valist checker does not follow va_start through the
// va_list of x86-64 and reports these calls wrongly.
void sim_complain(const char *library, const char *format, ...)
{
	char line[512];
	va_list args;

	va_start(args, format);
	vsnprintf(line, sizeof line, format, args); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(args);
#ifdef _WIN32
	console_printf(stderr, "%s: %s\n", library, line);
#else
	// Straight to the descriptor, in one write, as an unbuffered stderr
	// writes it.
	char separator[] = ": ";
	char end[] = "\n";
	iovec pieces[4] = {{const_cast<char *>(library), strlen(library)},
			   {separator, 2},
			   {line, strlen(line)},
			   {end, 1}};
	while (sim_writev(2, pieces, 4) < 0 && errno == EINTR) {
	}
#endif
}
