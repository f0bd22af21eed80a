// Linux: the simulated libraries in place of the platform's inside a run
// (see run_libraries.h), found without starting any program.
#include "run_libraries.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_process.h"
#include "run_sandbox.h"

namespace {

run_line *bound;

// What a library was built for: ELF class and machine, and for 32-bit ARM
// the float ABI, which armhf and armel do not share.
struct elf_kind {
	unsigned char elf_class;
	uint16_t machine;
	bool hard_float;
};

bool read_kind(const char *path, elf_kind *kind)
{
	unsigned char header[64] = {};
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (fd < 0)
		return false;
	const ssize_t n = read(fd, header, sizeof header);
	close(fd);
	if (n < 52 || memcmp(header, ELFMAG, SELFMAG) != 0 || header[EI_DATA] != ELFDATA2LSB)
		return false;
	kind->elf_class = header[EI_CLASS];
	kind->machine = static_cast<uint16_t>(header[18] | header[19] << 8);
	const size_t at = kind->elf_class == ELFCLASS64 ? 48 : 36;
	const uint32_t flags =
		static_cast<uint32_t>(header[at]) | static_cast<uint32_t>(header[at + 1]) << 8 |
		static_cast<uint32_t>(header[at + 2]) << 16 | static_cast<uint32_t>(header[at + 3]) << 24;
	kind->hard_float = kind->machine == EM_ARM && (flags & EF_ARM_ABI_FLOAT_HARD) != 0;
	return true;
}

bool same_kind(const elf_kind &a, const elf_kind &b)
{
	return a.elf_class == b.elf_class && a.machine == b.machine && a.hard_float == b.hard_float;
}

struct file_id {
	dev_t device;
	ino_t inode;
};

// The simulated libraries at hand, one for each name and architecture.
struct sim_file {
	char path[PATH_MAX];
	size_t name;
	elf_kind kind;
	file_id id;
};
const size_t max_sims = 32;
sim_file sims[max_sims];
size_t sim_count;

// The platform's copies already covered, each once however many names
// lead to it.
const size_t max_covered = 256;
file_id covered[max_covered];
size_t covered_count;

bool is_simulated(const file_id &id)
{
	for (size_t i = 0; i < sim_count; i++)
		if (sims[i].id.device == id.device && sims[i].id.inode == id.inode)
			return true;
	return false;
}

void add_sims(const char *folder)
{
	for (size_t i = 0; i < run_library_count && sim_count < max_sims; i++) {
		sim_file &sim = sims[sim_count];
		struct stat info = {};
		const int n = snprintf(sim.path, sizeof sim.path, "%s/%s", folder, run_library_names[i]);
		if (n < 0 || static_cast<size_t>(n) >= sizeof sim.path || stat(sim.path, &info) != 0 ||
		    !S_ISREG(info.st_mode) || !read_kind(sim.path, &sim.kind))
			continue;
		sim.name = i;
		sim.id = {info.st_dev, info.st_ino};
		if (!is_simulated(sim.id))
			sim_count++;
	}
}

// The runner's own simulated libraries, then those of the other
// architectures installed beside them: sim_folder is LIB/TUPLE/quillon-sim,
// the others LIB/*/quillon-sim.
void find_sims(const char *sim_folder)
{
	char folder[PATH_MAX];
	add_sims(sim_folder);
	snprintf(folder, sizeof folder, "%s", sim_folder);
	for (int up = 0; up < 2; up++) {
		char *slash = strrchr(folder, '/');
		if (slash == nullptr)
			return;
		*slash = '\0';
	}
	DIR *lib = opendir(folder);
	if (lib == nullptr)
		return;
	char other[PATH_MAX];
	for (const dirent *entry = readdir(lib); entry != nullptr; entry = readdir(lib)) {
		if (entry->d_name[0] == '.')
			continue;
		const int n = snprintf(other, sizeof other, "%s/%s/quillon-sim", folder, entry->d_name);
		if (n > 0 && static_cast<size_t>(n) < sizeof other)
			add_sims(other);
	}
	closedir(lib);
}

// Binds, read-only, the simulated library of the same name and
// architecture over the platform's library at path, if there is one of
// each. A library for an architecture without simulated libraries stays:
// the run's /dev has no adapter for it to find.
void cover(const char *path, size_t name)
{
	char resolved[PATH_MAX];
	struct stat info = {};
	if (realpath(path, resolved) == nullptr || stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
		return;
	const file_id id = {info.st_dev, info.st_ino};
	if (is_simulated(id))
		return;
	for (size_t i = 0; i < covered_count; i++)
		if (covered[i].device == id.device && covered[i].inode == id.inode)
			return;
	elf_kind kind = {};
	if (!read_kind(resolved, &kind))
		return;
	for (size_t i = 0; i < sim_count; i++) {
		if (sims[i].name != name || !same_kind(sims[i].kind, kind))
			continue;
		run_line_add2(bound, "--ro-bind", sims[i].path, resolved);
		if (covered_count < max_covered)
			covered[covered_count++] = id;
		return;
	}
}

void cover_in(const char *folder)
{
	char path[PATH_MAX];
	for (size_t i = 0; i < run_library_count; i++) {
		const int n = snprintf(path, sizeof path, "%s/%s", folder, run_library_names[i]);
		if (n > 0 && static_cast<size_t>(n) < sizeof path)
			cover(path, i);
	}
}

// The loader's cache (glibc's format 1.1, alone or after the old one):
// each entry names a library and the file it is in.
void cover_cached()
{
	const int fd = open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
	struct stat info = {};
	if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 48) {
		if (fd >= 0)
			close(fd);
		return;
	}
	const size_t size = static_cast<size_t>(info.st_size);
	void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	close(fd);
	if (map == MAP_FAILED)
		return;
	const char *const file = static_cast<const char *>(map);
	const char magic[] = "glibc-ld.so.cache1.1";
	const char *cache = static_cast<const char *>(memmem(file, size, magic, sizeof magic - 1));
	if (cache != nullptr && static_cast<size_t>(cache - file) + 48 <= size) {
		const size_t room = size - static_cast<size_t>(cache - file);
		uint32_t count = 0;
		memcpy(&count, cache + 20, sizeof count);
		for (size_t i = 0; i < count && 48 + (i + 1) * 24 <= room; i++) {
			uint32_t key = 0;
			uint32_t value = 0;
			memcpy(&key, cache + 48 + i * 24 + 4, sizeof key);
			memcpy(&value, cache + 48 + i * 24 + 8, sizeof value);
			if (key >= room || value >= room ||
			    memchr(cache + key, '\0', room - key) == nullptr ||
			    memchr(cache + value, '\0', room - value) == nullptr)
				continue;
			for (size_t name = 0; name < run_library_count; name++)
				if (strcmp(cache + key, run_library_names[name]) == 0)
					cover(cache + value, name);
		}
	}
	munmap(map, size);
}

// The folders whose copies are covered, each once.
const size_t max_folders = 32;
char folders[max_folders][PATH_MAX];
size_t folder_count;

void add_folder(const char *folder, size_t length)
{
	if (length == 0 || length >= PATH_MAX || folder[0] != '/' || folder_count >= max_folders)
		return;
	for (size_t i = 0; i < folder_count; i++)
		if (strlen(folders[i]) == length && memcmp(folders[i], folder, length) == 0)
			return;
	memcpy(folders[folder_count], folder, length);
	folders[folder_count][length] = '\0';
	folder_count++;
}

// The loader's $LIB of the runner's own architecture: the folder of the C
// library it loaded, less its leading /usr (lib/x86_64-linux-gnu on
// Debian, lib64 on Fedora).
int native_lib(dl_phdr_info *info, size_t, void *data)
{
	const char *name = info->dlpi_name;
	const char *base = name != nullptr ? strrchr(name, '/') : nullptr;
	if (base == nullptr || strncmp(base, "/libc.so.", 9) != 0)
		return 0;
	const char *start = strncmp(name, "/usr/", 5) == 0 ? name + 5 : name + 1;
	snprintf(static_cast<char *>(data), NAME_MAX, "%.*s", static_cast<int>(base - start), start);
	return 1;
}

char links[max_sims][NAME_MAX];
size_t link_count;

// Links run_preload_folder/LIB to folder, where the preload list finds it
// for the programs whose loader's $LIB is LIB.
void link_preload(const char *lib, const char *folder)
{
	if (lib[0] == '\0' || link_count >= max_sims)
		return;
	for (size_t i = 0; i < link_count; i++)
		if (strcmp(links[i], lib) == 0)
			return;
	snprintf(links[link_count++], NAME_MAX, "%s", lib);
	char where[PATH_MAX];
	snprintf(where, sizeof where, "%s/%s", run_preload_folder, lib);
	// Its folders made first, readable by all, as bwrap makes a folder of
	// its own (it would make those of a link for its owner alone).
	char *const slash = strrchr(where, '/');
	*slash = '\0';
	run_line_add2(bound, "--dir", where);
	*slash = '/';
	run_line_add2(bound, "--symlink", folder, where);
}

} // namespace

void run_cover_libraries(const char *sim_folder, run_line *line)
{
	bound = line;
	find_sims(sim_folder);
	cover_cached();
	// The library path the run starts with.
	const char *cursor = getenv("LD_LIBRARY_PATH");
	const char *item = nullptr;
	size_t n = 0;
	while (run_list_next(&cursor, ":;", &item, &n))
		add_folder(item, n);
	// Each architecture whose simulated libraries are installed
	// (LIB/TUPLE/quillon-sim): its system multiarch folders, and its link
	// for the preload list, lib/TUPLE being its loader's $LIB on Debian;
	// the runner's own architecture also by the $LIB of its C library.
	char native[NAME_MAX] = "";
	dl_iterate_phdr(native_lib, native);
	char folder[PATH_MAX];
	char tuple[NAME_MAX];
	for (size_t i = 0; i < sim_count; i++) {
		const char *name = strrchr(sims[i].path, '/');
		if (name == nullptr || snprintf(folder, sizeof folder, "%.*s",
						static_cast<int>(name - sims[i].path), sims[i].path) < 0)
			continue;
		if (strcmp(folder, sim_folder) == 0)
			link_preload(native, folder);
		const char *end = strrchr(folder, '/');
		const char *start = end != nullptr && end > folder
					    ? static_cast<const char *>(
						      memrchr(folder, '/', static_cast<size_t>(end - folder)))
					    : nullptr;
		if (start == nullptr || end <= start + 1)
			continue;
		snprintf(tuple, sizeof tuple, "lib/%.*s", static_cast<int>(end - start - 1), start + 1);
		link_preload(tuple, folder);
		const char *const roots[] = {"/", "/usr/"};
		for (const char *root : roots) {
			const int n = snprintf(folder, sizeof folder, "%s%s", root, tuple);
			if (n > 0 && static_cast<size_t>(n) < sizeof folder)
				add_folder(folder, static_cast<size_t>(n));
		}
	}
	for (size_t i = 0; i < folder_count; i++)
		cover_in(folders[i]);
}
