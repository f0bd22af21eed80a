#include "system_message.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

void system_message(unsigned long error, char *text, size_t size)
{
	if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
			   text, static_cast<DWORD>(size), nullptr) == 0)
		snprintf(text, size, "error %lu", error);
	size_t n = strlen(text);
	while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
		text[--n] = '\0';
}
