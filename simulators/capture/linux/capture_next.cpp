// Linux: the capture layer is preloaded, ahead of the platform's library,
// whose definitions come next in the search.
#include "capture_layer.h"

#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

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

namespace {

// A program whose own library path leads to the simulated libraries (one
// of a build tree, whose RUNPATH names them) would capture the simulator:
// it stops as it would where the platform's library is not installed,
// with the loader's status, before anything runs.
__attribute__((constructor)) void refuse_simulator()
{
	const char *const libraries[] = {"quillon", "quillon-vireo"};
	const char *const first_calls[] = {"quill_driver_open_ex", "quillon_plugin_init"};
	for (size_t i = 0; i < 2; i++) {
		void *found = dlsym(RTLD_NEXT, first_calls[i]);
		Dl_info info = {};
		if (found == nullptr || dladdr(found, &info) == 0 || info.dli_fname == nullptr ||
		    strstr(info.dli_fname, "/quillon-sim/") == nullptr)
			continue;
		sim_complain(
			libraries[i],
			"the platform's library is not installed: the program would load the simulator's "
			"(%s), which a capture does not capture",
			info.dli_fname);
		_exit(127);
	}
}

} // namespace
