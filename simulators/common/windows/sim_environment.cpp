// The environment is read as UTF-16 and converted to UTF-8. getenv would
// convert it to the ANSI code page with "best fit", which turns look-alike
// characters into the plain letters of a setting (a full-width "ｎｏ-play"
// into "no-play").
#include "sim_environment.h"

#include <windows.h>

namespace {

// The longest value Windows keeps is 32767 UTF-16 units; each becomes at
// most three bytes of UTF-8.
const DWORD max_units = 32767;
wchar_t wide_value[max_units + 1];
char value[max_units * 3 + 1];

} // namespace

const char *sim_getenv(const char *name)
{
	wchar_t wide_name[64];
	int i = 0;

	// The names are the libraries' own, plain ASCII.
	for (; i < 63 && name[i] != '\0'; i++)
		wide_name[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
	wide_name[i] = L'\0';

	DWORD units = GetEnvironmentVariableW(wide_name, wide_value, max_units + 1);
	if (units == 0 || units > max_units)
		return nullptr;
	// Unpaired surrogates become U+FFFD, which no setting accepts.
	int bytes = WideCharToMultiByte(CP_UTF8, 0, wide_value, static_cast<int>(units), value,
					static_cast<int>(sizeof value - 1), nullptr, nullptr);
	if (bytes <= 0)
		return nullptr;
	value[bytes] = '\0';
	return value;
}
