/*
 * Builds the text of one library call and appends it as a line to a file. The describe functions
 * write the call's name and arguments into the caller's buffer, sim_text_add_call puts the outcome
 * after it, and sim_parse_outcome reads an outcome of that same form back, so the two must change
 * together. sim_record_call joins these steps and passes the finished line to sim_write_line.
 */
#include "sim_record.h"

#include <cstdio>
#include <cstring>

#include "sim_environment.h"
#include "sim_quote.h"
#include "sim_record_file.h"
#include "sim_setting.h"

// Compares addresses only and never follows handle, so a stale or wild pointer can be described
// too.
const char *sim_describe_handle(const void *handle, const void *adapter, int adapter_is_open)
{
	if (handle == nullptr)
		return "NULL";
	if (handle != adapter)
		return "<unknown handle>";
	return adapter_is_open ? "handle" : "<closed handle>";
}

void sim_describe_call(char *call, size_t size, const char *name, const char *first, const char *second)
{
	sim_text text = sim_text_in(call, size);
	sim_text_add(&text, name);
	sim_text_add(&text, "(");
	sim_text_add(&text, first);
	if (second != nullptr) {
		sim_text_add(&text, ", ");
		sim_text_add(&text, second);
	}
	sim_text_add(&text, ")");
}

void sim_describe_number_call(char *call, size_t size, const char *name, const char *first, int number)
{
	// The longest int, -2147483648, takes 11 characters and a terminator.
	char shown[16];
	sim_text text = sim_text_in(shown, sizeof shown);
	sim_text_add_int(&text, number);
	sim_describe_call(call, size, name, first, shown);
}

void sim_describe_open(char *call, size_t size, const char *name, const void *handle, const char *serial,
		       int show_serial)
{
	const char *handle_arg = handle == nullptr ? "NULL" : "&handle";
	if (serial == nullptr || !show_serial) {
		sim_describe_call(call, size, name, handle_arg, serial == nullptr ? "NULL" : "non-NULL");
		return;
	}
	// Whole, as the program gave it: where the call's line cannot hold
	// it, the capture refuses the line rather than keep another serial.
	char quoted[sim_line_max + 1] = "\"";
	// Appending starts at 1, after the opening quote that is already in the buffer.
	sim_text text = sim_text_in(quoted, sizeof quoted, 1);
	sim_text_add_quoted(&text, serial, strlen(serial));
	sim_text_add(&text, "\"");
	sim_describe_call(call, size, name, handle_arg, quoted);
}

void sim_text_add_call(sim_text *text, const char *call, const sim_outcome &outcome)
{
	sim_text_add(text, call);
	sim_text_add(text, " = ");
	sim_text_add_int(text, outcome.result);
	if (outcome.tape) {
		sim_text_add(text, ", status ");
		if (outcome.writes_status)
			sim_text_add_int(text, outcome.status);
		else
			sim_text_add(text, "unchanged");
	}
}

// The caller sets outcome->tape first, as it decides whether a status must follow or must not.
// With it set, "-1, status 7" splits at the comma into "-1" and, nine bytes after the comma's
// place, "7". On failure *outcome may be partly overwritten.
int sim_parse_outcome(const char *text, size_t len, sim_outcome *outcome)
{
	const char *comma = static_cast<const char *>(memchr(text, ',', len));
	const size_t result_len = comma != nullptr ? static_cast<size_t>(comma - text) : len;
	const char status_word[] = ", status ";
	const size_t word_len = sizeof status_word - 1;

	if (sim_parse_int32(text, result_len, &outcome->result) != 0)
		return -1;
	outcome->writes_status = 0;
	outcome->status = 0;
	if (!outcome->tape)
		return comma == nullptr ? 0 : -1;
	const size_t rest = len - result_len;
	// A rest no longer than the word itself has no status after it.
	if (comma == nullptr || rest <= word_len || memcmp(comma, status_word, word_len) != 0)
		return -1;
	const char *status = comma + word_len;
	const size_t status_len = rest - word_len;
	// writes_status stays 0 here, which sim_text_add_call shows as "unchanged" again.
	if (sim_text_is(status, status_len, "unchanged"))
		return 0;
	if (sim_parse_int32(status, status_len, &outcome->status) != 0)
		return -1;
	outcome->writes_status = 1;
	return 0;
}

int sim_write_line(const char *library, const char *var, const char *path, const sim_text &line)
{
	char reason[256];

	// Nothing of an overlong line is written; its reason goes out through the same complaint as a
	// failed append.
	if (line.len > sim_run_line_max) {
		sim_text says = sim_text_in(reason, sizeof reason);
		sim_text_add(&says, "the line is too long");
	} else if (sim_record_append(path, line.buffer, line.len, reason, sizeof reason) == 0) {
		return 0;
	}
	sim_quoted shown_path;
	sim_complain(library, "%s: cannot write '%s': %s", var, sim_quote(&shown_path, path, strlen(path)),
		     reason);
	return -1;
}

int sim_record_call(const sim_library &library, const char *call, const sim_outcome &outcome)
{
	char line[sim_line_max + 1];
	const char *path = sim_getenv(library.record_var);

	if (path == nullptr)
		return 0;
	// The marker is known by its address, not by its text.
	if (path == sim_unreadable) {
		sim_complain_unreadable(library.name, library.record_var);
		return -1;
	}
	sim_text text = sim_text_in(line, sizeof line);
	sim_text_add_call(&text, call, outcome);
	// A cut line is refused before the file is touched.
	if (text.full) {
		sim_complain(library.name, "%s: the line of %s is too long", library.record_var, call);
		return -1;
	}
	return sim_write_line(library.name, library.record_var, path, text);
}
