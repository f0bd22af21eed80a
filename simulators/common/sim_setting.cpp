#include "sim_setting.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int sim_next_item(const char **cursor, sim_item *item)
{
	const char *start = *cursor;
	const char *end = nullptr;
	const char *equals = nullptr;

	if (start == nullptr || *start == '\0')
		return 0;
	end = strchr(start, ',');
	if (end == nullptr)
		end = start + strlen(start);
	*cursor = (*end == ',') ? end + 1 : end;

	equals = static_cast<const char *>(memchr(start, '=', static_cast<size_t>(end - start)));
	item->key = start;
	if (equals == nullptr) {
		item->key_len = static_cast<size_t>(end - start);
		item->value = nullptr;
		item->value_len = 0;
	} else {
		item->key_len = static_cast<size_t>(equals - start);
		item->value = equals + 1;
		item->value_len = static_cast<size_t>(end - equals - 1);
	}
	return 1;
}

int sim_text_is(const char *text, size_t len, const char *word)
{
	return strlen(word) == len && memcmp(text, word, len) == 0;
}

int sim_parse_int32(const char *text, size_t len, int32_t *out)
{
	const char *p = text;
	const char *end = text + len;
	int negative = 0;
	unsigned base = 10;
	int64_t value = 0;

	if (p < end && (*p == '-' || *p == '+')) {
		negative = (*p == '-');
		p++;
	}
	if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
		base = 16;
		p += 2;
	}
	if (p == end)
		return -1;
	for (; p < end; p++) {
		unsigned digit = 0;
		if (*p >= '0' && *p <= '9')
			digit = static_cast<unsigned>(*p - '0');
		else if (base == 16 && *p >= 'a' && *p <= 'f')
			digit = static_cast<unsigned>(*p - 'a' + 10);
		else if (base == 16 && *p >= 'A' && *p <= 'F')
			digit = static_cast<unsigned>(*p - 'A' + 10);
		else
			return -1;
		value = value * base + digit;
		if (value > INT64_C(2147483648))
			return -1;
	}
	if (negative)
		value = -value;
	if (value > INT32_MAX || value < INT32_MIN)
		return -1;
	*out = static_cast<int32_t>(value);
	return 0;
}

const char *sim_describe_handle(const void *handle, const void *adapter, int adapter_is_open)
{
	if (handle == nullptr)
		return "NULL";
	if (handle != adapter)
		return "<unknown handle>";
	return adapter_is_open ? "handle" : "<closed handle>";
}

int sim_serial_matches(const char *serial)
{
	return serial == nullptr || strcmp(serial, "SIM00001") == 0;
}

const char *sim_getenv(const char *name)
{
	const char *value = getenv(name);

	if (value == nullptr || *value == '\0')
		return nullptr;
	return value;
}

// clang-analyzer's valist checker does not follow va_start through the
// va_list of x86-64 and reports these calls wrongly.
void sim_complain(const char *library, const char *format, ...)
{
	char line[512];
	va_list args;

	va_start(args, format);
	vsnprintf(line, sizeof line, format, args); // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(args);
	fprintf(stderr, "%s: %s\n", library, line);
}

int sim_record(const char *library, const char *record_var, const char *format, ...)
{
	const char *path = sim_getenv(record_var);
	FILE *file = nullptr;
	va_list args;
	int failed = 0;

	if (path == nullptr)
		return 0;
	file = fopen(path, "a");
	if (file == nullptr) {
		sim_complain(library, "%s: cannot write '%s': %s", record_var, path, strerror(errno));
		return -1;
	}
	va_start(args, format);
	failed = vfprintf(file, format, args) < 0; // NOLINT(clang-analyzer-valist.Uninitialized)
	va_end(args);
	failed |= fputc('\n', file) == EOF;
	failed |= fclose(file) != 0;
	if (failed) {
		sim_complain(library, "%s: cannot write '%s'", record_var, path);
		return -1;
	}
	return 0;
}
