#include "system_message.h"

#include <windows.h>

bool system_message(unsigned long error, char *text, size_t size)
{
	wchar_t wide[256];
	DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
				     error, 0, wide, 256, nullptr);
	while (units > 0 && (wide[units - 1] == L'\r' || wide[units - 1] == L'\n' || wide[units - 1] == L' '))
		units--;
	int bytes = units == 0 || size == 0
			    ? 0
			    : WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), text,
						  static_cast<int>(size - 1), nullptr, nullptr);
	if (size > 0)
		text[bytes > 0 ? bytes : 0] = '\0';
	return bytes > 0;
}
