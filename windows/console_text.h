// Windows: lines that read right in a console, whatever its code page.
#ifndef WINDOWS_CONSOLE_TEXT_H
#define WINDOWS_CONSOLE_TEXT_H

#include <cstdio>

// Writes text (UTF-8) to stream: as UTF-16 through WriteConsoleW where the
// stream is a console, which would show its bytes in the console's code
// page (cp437: "├ñ" for "ä"); as its bytes anywhere else, a file or a pipe
// that a script reads.
void console_text(FILE *stream, const char *text);

// As fprintf, written through console_text; at most 8,191 bytes.
void console_printf(FILE *stream, const char *format, ...)
#if defined(__GNUC__)
	__attribute__((format(printf, 2, 3)))
#endif
	;

#endif
