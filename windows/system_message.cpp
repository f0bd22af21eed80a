#include "system_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <windows.h>

bool system_message(unsigned long error, char *text, size_t size, const wchar_t *subject)
{
	wchar_t wide[1024];
	DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM;
	// Every insert a text may have gets the subject: the system's texts
	// name one thing, but an insert without an argument would read past
	// the array.
	DWORD_PTR inserts[99];
	if (subject != nullptr) {
		std::fill(std::begin(inserts), std::end(inserts), reinterpret_cast<DWORD_PTR>(subject));
		flags |= FORMAT_MESSAGE_ARGUMENT_ARRAY;
	} else {
		flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
	}
	DWORD units = FormatMessageW(flags, nullptr, error, 0, wide, sizeof wide / sizeof wide[0],
				     subject != nullptr ? reinterpret_cast<va_list *>(inserts) : nullptr);
	// A subject too long for the text: the text as it stands.
	if (units == 0 && subject != nullptr)
		units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
				       error, 0, wide, sizeof wide / sizeof wide[0], nullptr);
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

void system_reason(unsigned long error, char *text, size_t size)
{
	if (!system_message(error, text, size)) {
		snprintf(text, size, "system error %lu", error);
		return;
	}
	size_t n = strlen(text);
	while (n > 0 && text[n - 1] == '.')
		text[--n] = '\0';
}
