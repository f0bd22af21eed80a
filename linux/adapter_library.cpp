// Linux: the programs load their adapter library at the first call, as on
// Windows, rather than linking it: where it is missing, a program says so
// in one line of its own and ends with its own failure status, not the
// loader's 127, and a package of the programs needs no library to install.
//
// The library is looked for as the loader would have looked for it at
// start (LD_LIBRARY_PATH, the program's RUNPATH, the system's cache and
// folders), and loaded into the program's global scope: a function is
// taken from that scope, so that a library preloaded ahead of it (the
// capture layer of quillon-sim --capture) comes first, as it would for a
// linked library. It is opened with dlmopen into the base namespace,
// which is dlopen but for one thing: a sanitizer's run time, which
// intercepts dlopen, would otherwise be the caller whose RUNPATH applies,
// in place of the program's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

#include "adapter_library.h"

void adapter_library_load(const char *program, const char *library, const char *const names[],
			  adapter_function functions[], size_t count, int status)
{
	static bool done;
	if (done)
		return;
	void *handle = dlmopen(LM_ID_BASE, library, RTLD_NOW | RTLD_GLOBAL);
	if (handle == nullptr) {
		// The loader's reason begins with the name it was given.
		const char *reason = dlerror();
		if (reason == nullptr)
			reason = "not found";
		const size_t length = strlen(library);
		if (strncmp(reason, library, length) == 0 && strncmp(reason + length, ": ", 2) == 0)
			reason += length + 2;
		fprintf(stderr, "%s: cannot load %s: %s\n", program, library, reason);
		exit(status);
	}
	for (size_t i = 0; i < count; i++) {
		void *function = dlsym(RTLD_DEFAULT, names[i]);
		if (function == nullptr) {
			link_map *loaded = nullptr;
			const bool named = dlinfo(handle, RTLD_DI_LINKMAP, &loaded) == 0 &&
					   loaded != nullptr && loaded->l_name[0] != '\0';
			fprintf(stderr, "%s: cannot find %s in %s\n", program, names[i],
				named ? loaded->l_name : library);
			exit(status);
		}
		// POSIX has the object pointer of dlsym stand for a function.
		functions[i] = reinterpret_cast<adapter_function>(function);
	}
	done = true;
}
