// The environment holds bytes; they are handed over as they are.
#include "sim_environment.h"

#include <cstring>

#include <unistd.h>

const char *sim_getenv(const char *name)
{
	const size_t name_len = strlen(name);
	for (char **entry = environ; entry != nullptr && *entry != nullptr; entry++) {
		const char *e = *entry;
		size_t i = 0;
		while (i < name_len && e[i] == name[i])
			i++;
		if (i == name_len && e[i] == '=')
			return e[i + 1] != '\0' ? e + i + 1 : nullptr;
	}
	return nullptr;
}
