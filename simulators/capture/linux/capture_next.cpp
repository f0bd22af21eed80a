// Linux: the capture layer is preloaded, ahead of the platform's library,
// whose definitions come next in the search.
#include "capture_layer.h"

#include <dlfcn.h>

#include "sim_quote.h"

int capture_find_next(const char *library, const char *, const char *const names[],
		      capture_function functions[], size_t count)
{
	for (size_t i = 0; i < count; i++) {
		void *found = dlsym(RTLD_NEXT, names[i]);
		if (found == nullptr) {
			const char *reason = dlerror();
			sim_complain(library, "the platform's library has no %s: %s", names[i],
				     reason != nullptr ? reason : "not found");
			return -1;
		}
		// POSIX has the object pointer of dlsym stand for a function.
		functions[i] = reinterpret_cast<capture_function>(found);
	}
	return 0;
}

int capture_interrupted()
{
	return 0;
}
