// Linux: the capture layer is preloaded, ahead of the platform's library,
// whose definitions come next in the search. It stays with every program
// that the captured command starts, also one started with an environment
// of its own making (env -i, a script that clears it): the layer puts
// itself, its folder and the capture's path back into the environment
// that such a program is started with.
#include "capture_layer.h"

#include <climits>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <unistd.h>

#include "sim_capture.h"
#include "sim_quote.h"
#include "sim_text.h"

int capture_interrupted()
{
	return 0;
}

namespace {

// The layers whose runs end at exit: after the program's own exit
// handlers, which may still make calls.
capture_layer *ending[2];

__attribute__((destructor)) void end_runs()
{
	for (capture_layer *layer : ending)
		if (layer != nullptr)
			layer->end_run();
}

} // namespace

void capture_at_exit(capture_layer *layer)
{
	for (capture_layer *&slot : ending)
		if (slot == nullptr || slot == layer) {
			slot = layer;
			return;
		}
}

namespace {

// Whether the n bytes at a and b are the same (without the C library's
// functions, each of which costs every program a lookup as it starts).
bool same(const char *a, const char *b, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (a[i] != b[i])
			return false;
	return true;
}

const char layer_name[] = "/libquillon-sim-capture.so";
const char preload_var[] = "LD_PRELOAD=";
const char path_var[] = "LD_LIBRARY_PATH=";

// What a program started without the capture gets back, as the runner set
// it: the layer preloaded by its name (a path may hold blanks, at which
// LD_PRELOAD is split), its folder first on the library path, and the
// capture's path as this program started.
// A layer built with a sanitizer needs its run time preloaded before it:
// that too, where it is loaded.
char runtime[PATH_MAX];

// Where the file name begins in the path name (length bytes).
size_t base_of(const char *name, size_t length)
{
	while (length > 0 && name[length - 1] != '/')
		length--;
	return length;
}

// The path by which the loader loaded the object that holds address, or
// nullptr.
const char *object_path(void *address)
{
	dl_find_object found = {};
	if (_dl_find_object(address, &found) != 0 || found.dlfo_link_map == nullptr)
		return nullptr;
	return found.dlfo_link_map->l_name;
}

#ifdef QUILLON_SIM_SANITIZED
// Of the objects the program loaded: a sanitizer's run time, as the
// program starts.
int find_runtime(dl_phdr_info *info, size_t, void *)
{
	const char *name = info->dlpi_name;
	const size_t length = name != nullptr ? strlen(name) : 0;
	const size_t base = base_of(name, length);
	if (length - base > 10 && same(name + base, "libasan.so", 10) && length < sizeof runtime)
		memcpy(runtime, name, length + 1);
	return 0;
}
#endif

void begin();

// Writes the folder the layer was loaded from to folder (size bytes).
// Returns false where it is not known or does not fit.
bool find_folder(char *folder, size_t size)
{
	const char *name = object_path(reinterpret_cast<void *>(&begin));
	const size_t length = name != nullptr ? strlen(name) : 0;
	const size_t layer_length = sizeof layer_name - 1;
	if (length <= layer_length || !same(name + length - layer_length, layer_name, layer_length))
		return false;
	sim_text text = sim_text_in(folder, size);
	sim_text_add_bytes(&text, name, length - layer_length);
	return !text.full;
}

// Whether the object at path is a simulated library
// (LIB/quillon-sim/libquillon...).
bool is_simulator(const char *name)
{
	const size_t length = name != nullptr ? strlen(name) : 0;
	const size_t base = base_of(name, length);
	const char folder[] = "/quillon-sim/libquillon";
	const size_t folder_length = sizeof folder - 1;
	return base >= 13 && length - base >= 10 && same(name + base - 13, folder, folder_length);
}

__attribute__((constructor)) void begin()
{
#ifdef QUILLON_SIM_SANITIZED
	dl_iterate_phdr(find_runtime, nullptr);
#endif
	// The path as the program started: one that clears its environment
	// is still captured.
	static_cast<void>(sim_capture_path());
}

// Room for a copy of the environment that a program is started with, on
// the stack of the one that starts it: a child of vfork shares its
// parent's memory, and threads may start programs at the same time.
struct env_copy {
	char *entries[1024];
	char folder[PATH_MAX];
	char preload[4096];
	char path[8192];
	char capture[sizeof sim_capture_var + PATH_MAX];
};

// Puts first, with a separator, to the list entry of the environment
// (or, where it had none, alone) into room. Returns it, or nullptr where
// it does not fit.
char *put_first(char *room, size_t size, const char *var, const char *first, const char *entry)
{
	const char *theirs = entry != nullptr ? entry + strlen(var) : "";
	sim_text text = sim_text_in(room, size);
	sim_text_add(&text, var);
	sim_text_add(&text, first);
	if (*theirs != '\0') {
		sim_text_add(&text, ":");
		sim_text_add(&text, theirs);
	}
	return text.full ? nullptr : room;
}

// Whether the list (the value of LD_PRELOAD or LD_LIBRARY_PATH, or
// nullptr) holds first followed by second as one of its items, split at
// any of separators, as the loader splits it.
bool holds(const char *list, const char *separators, const char *first, const char *second)
{
	const size_t first_length = strlen(first);
	const size_t length = first_length + strlen(second);
	for (const char *item = list; item != nullptr;) {
		size_t n = 0;
		while (item[n] != '\0' && item[n] != separators[0] && item[n] != separators[1])
			n++;
		if (n == length && same(item, first, first_length) &&
		    same(item + first_length, second, length - first_length))
			return true;
		item = item[n] != '\0' ? item + n + 1 : nullptr;
	}
	return false;
}

// The environment for a program to start: env itself where it keeps the
// layer preloaded (by its path, or by its name with its folder on the
// library path), else a copy of it in *copy with the layer, its folder and
// the capture put back (what the program set in those lists stays, after
// the layer's). Where there is nothing to put back or no room, env.
char **with_capture(char *const env[], env_copy *copy)
{
	char **given = const_cast<char **>(env);
	const char *capture = sim_capture_path();
	if (capture == nullptr || !find_folder(copy->folder, sizeof copy->folder))
		return given;
	sim_text capture_entry = sim_text_in(copy->capture, sizeof copy->capture);
	sim_text_add(&capture_entry, sim_capture_var);
	sim_text_add(&capture_entry, "=");
	sim_text_add(&capture_entry, capture);
	if (capture_entry.full)
		return given;
	const char *folder = copy->folder;
	const char *preload = nullptr;
	const char *path = nullptr;
	size_t count = 0;
	const size_t capture_name = sizeof sim_capture_var;
	const size_t room = sizeof copy->entries / sizeof copy->entries[0];
	for (size_t i = 0; env != nullptr && env[i] != nullptr; i++) {
		if (same(env[i], preload_var, sizeof preload_var - 1))
			preload = env[i];
		else if (same(env[i], path_var, sizeof path_var - 1))
			path = env[i];
		else if (same(env[i], copy->capture, capture_name))
			continue;
		else if (count + 4 < room)
			copy->entries[count++] = env[i];
		else
			return given;
	}
	const char *preloads = preload != nullptr ? preload + sizeof preload_var - 1 : nullptr;
	const char *folders = path != nullptr ? path + sizeof path_var - 1 : nullptr;
	if (holds(preloads, ": ", folder, layer_name) ||
	    (holds(preloads, ": ", "", layer_name + 1) && holds(folders, ":;", folder, "")))
		return given;
	char layer[sizeof runtime + sizeof layer_name];
	sim_text first = sim_text_in(layer, sizeof layer);
	if (runtime[0] != '\0') {
		sim_text_add(&first, runtime);
		sim_text_add(&first, " ");
	}
	sim_text_add(&first, layer_name + 1);
	char *new_preload = put_first(copy->preload, sizeof copy->preload, preload_var, layer, preload);
	char *new_path = put_first(copy->path, sizeof copy->path, path_var, folder, path);
	if (new_preload == nullptr || new_path == nullptr)
		return given;
	copy->entries[count++] = new_preload;
	copy->entries[count++] = new_path;
	copy->entries[count++] = copy->capture;
	copy->entries[count] = nullptr;
	return copy->entries;
}

// The C library's own function of that name, the next definition after
// the layer's, found once.
template <typename function> function next(function *found, const char *name)
{
	if (*found == nullptr)
		*found = reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
	return *found;
}

using exec_function = int (*)(const char *, char *const[], char *const[]);
using spawn_function = int (*)(pid_t *, const char *, const posix_spawn_file_actions_t *,
			       const posix_spawnattr_t *, char *const[], char *const[]);
exec_function real_execve;
exec_function real_execvpe;
spawn_function real_posix_spawn;
spawn_function real_posix_spawnp;

} // namespace

int capture_find_next(const char *library, const char *, const char *const names[],
		      capture_function functions[], size_t count)
{
	for (size_t i = 0; i < count; i++) {
		void *found = dlsym(RTLD_NEXT, names[i]);
		if (found == nullptr) {
			sim_complain(library, "the platform's library has no %s", names[i]);
			return -1;
		}
		// A program whose own library path leads to the simulated
		// libraries (one of a build tree, whose RUNPATH names them) would
		// capture the simulator: its run is refused, as where the
		// platform's library cannot be used.
		const char *object = object_path(found);
		if (is_simulator(object)) {
			sim_complain(library,
				     "the platform's library is not installed: the program would load the "
				     "simulator's (%s), which a capture does not capture",
				     object);
			return -1;
		}
		// POSIX has the object pointer of dlsym stand for a function.
		functions[i] = reinterpret_cast<capture_function>(found);
	}
	return 0;
}

// The layer's own definitions of the C library's ways to start a
// program, which come before the C library's: exported, as the calls are.
#define CAPTURE_EXPORT __attribute__((visibility("default")))

extern "C" {

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): the C library's names

CAPTURE_EXPORT int execve(const char *path, char *const argv[], char *const envp[])
{
	env_copy copy;
	return next(&real_execve, "execve")(path, argv, with_capture(envp, &copy));
}

CAPTURE_EXPORT int execvpe(const char *file, char *const argv[], char *const envp[])
{
	env_copy copy;
	return next(&real_execvpe, "execvpe")(file, argv, with_capture(envp, &copy));
}

CAPTURE_EXPORT int execv(const char *path, char *const argv[])
{
	env_copy copy;
	return next(&real_execve, "execve")(path, argv, with_capture(environ, &copy));
}

CAPTURE_EXPORT int execvp(const char *file, char *const argv[])
{
	env_copy copy;
	return next(&real_execvpe, "execvpe")(file, argv, with_capture(environ, &copy));
}

CAPTURE_EXPORT int posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
			       const posix_spawnattr_t *attributes, char *const argv[], char *const envp[])
{
	env_copy copy;
	return next(&real_posix_spawn, "posix_spawn")(pid, path, actions, attributes, argv,
						      with_capture(envp, &copy));
}

CAPTURE_EXPORT int posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
				const posix_spawnattr_t *attributes, char *const argv[], char *const envp[])
{
	env_copy copy;
	return next(&real_posix_spawnp, "posix_spawnp")(pid, file, actions, attributes, argv,
							with_capture(envp, &copy));
}

// NOLINTEND(readability-inconsistent-declaration-parameter-name)

} // extern "C"
