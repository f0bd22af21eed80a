// Reading a Windows command line into its words, as the C run time reads
// it into argv.
#ifndef COMMAND_LINE_H
#define COMMAND_LINE_H

#include <cstddef>

// Returns true for a blank between words (a space or a tab).
bool command_line_blank(wchar_t c);

// Returns p past the blanks there.
const wchar_t *command_line_skip_blanks(const wchar_t *p);

// Returns where the command line's first word ends, read as the C run time
// reads the program's name: up to the closing quote, or to the first blank.
const wchar_t *command_line_skip_program(const wchar_t *p);

// Reads the word at p into out (size units, always terminated), unquoted
// as the C run time reads an argument (2n backslashes and a quote: n
// backslashes and a quote that opens or closes; 2n+1: n and a literal
// quote); returns where it ends.
const wchar_t *command_line_word(const wchar_t *p, wchar_t *out, size_t size);

#endif
