#include "utf8_arguments.h"

#include <windows.h>

namespace {

// A command line holds at most 32767 UTF-16 units, each at most three bytes
// of UTF-8, and every argument takes at least one unit or a pair of quotes.
const int max_units = 32767;
const int max_arguments = max_units / 2 + 1;
char text[max_units * 3 + max_arguments];
char *arguments[max_arguments + 1];

} // namespace

char **utf8_arguments(int argc, wchar_t *argv[])
{
	int used = 0;

	if (argc < 0 || argc > max_arguments)
		return nullptr;
	for (int i = 0; i < argc; i++) {
		int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text + used,
						static_cast<int>(sizeof text) - used, nullptr, nullptr);
		if (bytes <= 0)
			return nullptr;
		arguments[i] = text + used;
		used += bytes;
	}
	arguments[argc] = nullptr;
	return arguments;
}
