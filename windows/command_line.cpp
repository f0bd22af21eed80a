/*
 * Walks a command line by pointer: the readers return where they stopped, so a caller can chain
 * them.
 */
#include "command_line.h"

bool command_line_blank(wchar_t c)
{
	return c == L' ' || c == L'\t';
}

const wchar_t *command_line_skip_blanks(const wchar_t *p)
{
	while (command_line_blank(*p))
		p++;
	return p;
}

const wchar_t *command_line_skip_program(const wchar_t *p)
{
	if (*p == L'"') {
		p++;
		while (*p != L'\0' && *p != L'"')
			p++;
		return *p == L'"' ? p + 1 : p;
	}
	while (*p != L'\0' && !command_line_blank(*p))
		p++;
	return p;
}

const wchar_t *command_line_word(const wchar_t *p, wchar_t *out, size_t size)
{
	size_t n = 0;
	bool quoted = false;
	auto put = [&](wchar_t c) {
		// One unit stays free for the terminator, so size must be at least 1; an overlong word is
		// cut.
		if (n + 1 < size)
			out[n++] = c;
	};
	while (*p != L'\0' && (quoted || !command_line_blank(*p))) {
		size_t backslashes = 0;
		while (*p == L'\\') {
			backslashes++;
			p++;
		}
		if (*p == L'"') {
			for (size_t i = 0; i < backslashes / 2; i++)
				put(L'\\');
			if (backslashes % 2 == 1) {
				put(L'"');
			} else if (quoted && p[1] == L'"') {
				// Inside quotes, a doubled quote is literal and the quoting goes on: "a""b" gives
				// a"b.
				put(L'"');
				p++;
			} else {
				quoted = !quoted;
			}
			p++;
			continue;
		}
		for (size_t i = 0; i < backslashes; i++)
			put(L'\\');
		// The backslashes may have run up to the word's end.
		if (*p != L'\0' && (quoted || !command_line_blank(*p)))
			put(*p++);
	}
	out[n] = L'\0';
	return p;
}
