// The environment holds bytes; they are handed over as they are.
#include "sim_environment.h"

#include <cstdlib>

const char *sim_getenv(const char *name)
{
	const char *value = getenv(name);

	if (value == nullptr || *value == '\0')
		return nullptr;
	return value;
}
