// The environment is read as UTF-16 and converted to UTF-8. getenv would
// convert it to the ANSI code page with "best fit", which turns look-alike
// characters into the plain letters of a setting (a full-width "ｎｏ-play"
// into "no-play").
#include "sim_environment.h"

#include <cstring>
#include <cwchar>

#include <windows.h>

namespace {

// The longest value Windows keeps is 32767 UTF-16 units; each becomes at
// most three bytes of UTF-8.
const size_t max_units = 32767;
char value[max_units * 3 + 1];

// Returns 1 when the environment entry (NAME=value) is the variable name
// (plain ASCII), whose case does not count on Windows.
int entry_is(const wchar_t *entry, const char *name, size_t name_len)
{
	for (size_t i = 0; i < name_len; i++) {
		wchar_t c = entry[i];
		if (c >= L'a' && c <= L'z')
			c = static_cast<wchar_t>(c - L'a' + L'A');
		char n = name[i];
		if (n >= 'a' && n <= 'z')
			n = static_cast<char>(n - 'a' + 'A');
		if (c != static_cast<wchar_t>(static_cast<unsigned char>(n)))
			return 0;
	}
	return entry[name_len] == L'=';
}

} // namespace

// The value is found in the environment block itself, whose entries end
// with a null character: GetEnvironmentVariableW gives no length beyond
// 32,767 units (Wine's wraps around), so a longer value could pass for an
// unset or a short one.
const char *sim_getenv(const char *name)
{
	const size_t name_len = strlen(name);
	wchar_t *block = GetEnvironmentStringsW();
	const char *result = nullptr;

	if (block == nullptr)
		return nullptr;
	for (const wchar_t *entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
		if (!entry_is(entry, name, name_len))
			continue;
		const wchar_t *text = entry + name_len + 1;
		const size_t units = wcslen(text);
		if (units > max_units) {
			result = sim_unreadable;
		} else if (units > 0) {
			// Unpaired surrogates become U+FFFD, which no setting
			// accepts.
			int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), value,
							static_cast<int>(sizeof value - 1), nullptr, nullptr);
			if (bytes > 0) {
				value[bytes] = '\0';
				result = value;
			} else {
				result = sim_unreadable;
			}
		}
		break;
	}
	FreeEnvironmentStringsW(block);
	return result;
}
