// Showing outside text (an item of a setting, a path, a serial number) in
// the simulators' one-line complaints, and printing those complaints.
#ifndef SIM_QUOTE_H
#define SIM_QUOTE_H

#include <cstddef>
#include <cstdio>

#include "sim_text.h"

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

// Appends the len bytes at piece to *text in the same form, whole, never
// shortened (where they do not fit, text->full says so).
void sim_text_add_quoted(sim_text *text, const char *piece, size_t len);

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

#endif
