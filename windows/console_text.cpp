/*
 * Picks the route by GetConsoleMode, which succeeds only on a console; console_printf formats
 * first, then goes the same way.
 */
#include "console_text.h"

#include <cstdarg>

#include <io.h>
#include <windows.h>

void console_text(FILE *stream, const char *text)
{
	static wchar_t wide[8192];
	const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
	DWORD mode = 0;
	const int units =
		handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)
			? MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, sizeof wide / sizeof wide[0])
			: 0;
	// 0 means no console or a failed conversion, 1 an empty text.
	if (units <= 1) {
		fputs(text, stream);
		return;
	}
	// WriteConsoleW bypasses the stream's buffer, so earlier text must leave first.
	fflush(stream);
	DWORD written = 0;
	WriteConsoleW(handle, wide, static_cast<DWORD>(units - 1), &written, nullptr);
}

void console_printf(FILE *stream, const char *format, ...)
{
	char text[8192];
	va_list args;

	va_start(args, format);
	vsnprintf(text, sizeof text, format, args); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(args);
	console_text(stream, text);
}
