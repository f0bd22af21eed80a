// Linux: the simulated libraries bound over the platform's inside a run
// (see run_libraries.h). Which folders the loader searches is asked of
// each dynamic loader that runs here, not kept in a list of our own.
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
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// What the loaders search: their system folders, and the names of the
// subfolders below each (glibc-hwcaps/NAME; the older platform and tls
// ones, nested in any order).
const size_t max_names = 32;
struct search_list {
	char folders[max_names][PATH_MAX];
	size_t folder_count;
	char hwcaps[max_names][64];
	size_t hwcaps_count;
	char legacy[max_names][64];
	size_t legacy_count;
} search;

void add_name(char (*names)[64], size_t *count, const char *name, size_t length)
{
	if (length == 0 || length >= 64 || memchr(name, '/', length) != nullptr || *count >= max_names)
		return;
	for (size_t i = 0; i < *count; i++)
		if (strlen(names[i]) == length && memcmp(names[i], name, length) == 0)
			return;
	memcpy(names[*count], name, length);
	names[*count][length] = '\0';
	(*count)++;
}

void add_folder(const char *folder, size_t length)
{
	if (length == 0 || length >= PATH_MAX || folder[0] != '/' || search.folder_count >= max_names)
		return;
	for (size_t i = 0; i < search.folder_count; i++)
		if (strlen(search.folders[i]) == length && memcmp(search.folders[i], folder, length) == 0)
			return;
	memcpy(search.folders[search.folder_count], folder, length);
	search.folders[search.folder_count][length] = '\0';
	search.folder_count++;
}

// A loader asked: its process, and the pipe its answer comes through.
struct asking {
	pid_t child;
	int answer;
};

// Starts loader --help, with no environment, so that LD_LIBRARY_PATH adds
// nothing to what it says. Returns the child's number 0 where it cannot.
asking ask_loader(const char *loader)
{
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return {0, -1};
	const pid_t child = fork();
	if (child == 0) {
		const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
		if (dup2(out[1], 1) < 0 || null < 0 || dup2(null, 2) < 0)
			_exit(127);
		char help[] = "--help";
		char *const argv[] = {const_cast<char *>(loader), help, nullptr};
		char *const envp[] = {nullptr};
		execve(loader, argv, envp);
		_exit(127);
	}
	close(out[1]);
	if (child < 0) {
		close(out[0]);
		return {0, -1};
	}
	return {child, out[0]};
}

// Reads what a loader asked says of its search: under "Shared library
// search path:" a folder a line ("  /lib/x86_64-linux-gnu (system search
// path)"), under "Subdirectories of glibc-hwcaps directories" and "Legacy
// HWCAP subdirectories" a name a line. One that cannot run here (another
// architecture's) says nothing.
void hear_loader(asking asked)
{
	if (asked.child <= 0)
		return;
	static char said[32768];
	size_t used = 0;
	for (;;) {
		const ssize_t n = read(asked.answer, said + used, sizeof said - 1 - used);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		used += static_cast<size_t>(n);
		if (used == sizeof said - 1)
			break;
	}
	close(asked.answer);
	int status = 0;
	while (waitpid(asked.child, &status, 0) < 0 && errno == EINTR) {
	}
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return;
	said[used] = '\0';
	enum { other, folders, hwcaps, legacy } part = other;
	for (char *line = said; *line != '\0';) {
		char *end = strchr(line, '\n');
		const size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
		if (line[0] != ' ' && length > 0) {
			part = strncmp(line, "Shared library search path", 26) == 0       ? folders
			       : strncmp(line, "Subdirectories of glibc-hwcaps", 30) == 0 ? hwcaps
			       : strncmp(line, "Legacy HWCAP subdirectories", 27) == 0    ? legacy
											  : other;
		} else if (length > 0) {
			const char *word = line + strspn(line, " ");
			const char *word_end = word;
			while (word_end < line + length && *word_end != ' ')
				word_end++;
			const size_t word_length = static_cast<size_t>(word_end - word);
			if (part == folders)
				add_folder(word, word_length);
			else if (part == hwcaps)
				add_name(search.hwcaps, &search.hwcaps_count, word, word_length);
			else if (part == legacy)
				add_name(search.legacy, &search.legacy_count, word, word_length);
		}
		line += length + (end != nullptr ? 1 : 0);
	}
}

// Each dynamic loader of the machine, once however many names lead to it:
// ld-linux*.so.* and ld64.so.* in the library folders and their multiarch
// subfolders, asked all at once. One that cannot run here (another
// architecture's) says nothing, and neither can that architecture's
// programs run.
void ask_loaders()
{
	const char *const roots[] = {"/lib",     "/lib64",     "/lib32",     "/libx32",
				     "/usr/lib", "/usr/lib64", "/usr/lib32", "/usr/libx32"};
	file_id asked[16];
	asking answers[16];
	size_t asked_count = 0;
	char folder[PATH_MAX];
	char path[PATH_MAX];
	for (const char *root : roots) {
		DIR *top = opendir(root);
		if (top == nullptr)
			continue;
		// The folder itself, then its multiarch subfolders.
		char subs[16][NAME_MAX + 2];
		size_t sub_count = 0;
		subs[sub_count++][0] = '\0';
		for (const dirent *entry = readdir(top); entry != nullptr; entry = readdir(top))
			if (strstr(entry->d_name, "-linux-") != nullptr && sub_count < 16)
				snprintf(subs[sub_count++], sizeof subs[0], "/%s", entry->d_name);
		closedir(top);
		for (size_t s = 0; s < sub_count; s++) {
			const int length = snprintf(folder, sizeof folder, "%s%s", root, subs[s]);
			DIR *dir = length > 0 && static_cast<size_t>(length) < sizeof folder ? opendir(folder)
											     : nullptr;
			if (dir == nullptr)
				continue;
			for (const dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
				const char *name = entry->d_name;
				if ((strncmp(name, "ld-linux", 8) != 0 &&
				     strncmp(name, "ld64.so.", 8) != 0) ||
				    strstr(name, ".so.") == nullptr)
					continue;
				struct stat info = {};
				const int n = snprintf(path, sizeof path, "%s/%s", folder, name);
				if (n < 0 || static_cast<size_t>(n) >= sizeof path ||
				    stat(path, &info) != 0 || !S_ISREG(info.st_mode) ||
				    access(path, X_OK) != 0)
					continue;
				bool seen = false;
				for (size_t i = 0; i < asked_count; i++)
					seen = seen || (asked[i].device == info.st_dev &&
							asked[i].inode == info.st_ino);
				if (seen || asked_count >= 16)
					continue;
				asked[asked_count] = {info.st_dev, info.st_ino};
				answers[asked_count++] = ask_loader(path);
			}
			closedir(dir);
		}
	}
	for (size_t i = 0; i < asked_count; i++)
		hear_loader(answers[i]);
}
// The older subfolders of folder that the loader searches: each legacy
// name below it, nested in any order (tls/haswell/x86_64, say).
void cover_legacy(const char *folder, unsigned used, int depth)
{
	char sub[PATH_MAX];
	for (size_t i = 0; i < search.legacy_count && depth < 8; i++) {
		if ((used & (1U << i)) != 0)
			continue;
		struct stat info = {};
		const int n = snprintf(sub, sizeof sub, "%s/%s", folder, search.legacy[i]);
		if (n < 0 || static_cast<size_t>(n) >= sizeof sub || stat(sub, &info) != 0 ||
		    !S_ISDIR(info.st_mode))
			continue;
		cover_in(sub);
		cover_legacy(sub, used | 1U << i, depth + 1);
	}
}

void cover_folder(const char *folder)
{
	char sub[PATH_MAX];
	cover_in(folder);
	for (size_t i = 0; i < search.hwcaps_count; i++) {
		const int n = snprintf(sub, sizeof sub, "%s/glibc-hwcaps/%s", folder, search.hwcaps[i]);
		if (n > 0 && static_cast<size_t>(n) < sizeof sub)
			cover_in(sub);
	}
	cover_legacy(folder, 0, 0);
}

} // namespace

void run_cover_libraries(const char *sim_folder, run_line *line)
{
	bound = line;
	find_sims(sim_folder);
	cover_cached();
	ask_loaders();
	// The library path the run starts with: a program may set it again.
	const char *path = getenv("LD_LIBRARY_PATH");
	for (const char *p = path; p != nullptr && *p != '\0';) {
		const size_t n = strcspn(p, ":;");
		add_folder(p, n);
		p += n + (p[n] != '\0' ? 1 : 0);
	}
	// The system's multiarch folders of each architecture whose simulated
	// libraries are installed (LIB/TUPLE/quillon-sim): also one whose
	// loader cannot run here, for programs an emulator would run.
	char tuple_folder[PATH_MAX];
	for (size_t i = 0; i < sim_count; i++) {
		const char *end = strrchr(sims[i].path, '/');
		const char *start = end;
		for (int up = 0; up < 2 && start != nullptr && start > sims[i].path; up++) {
			end = start;
			start = static_cast<const char *>(
				memrchr(sims[i].path, '/', static_cast<size_t>(start - sims[i].path)));
		}
		if (start == nullptr || end <= start + 1)
			continue;
		const int length = static_cast<int>(end - start - 1);
		const char *const roots[] = {"/lib", "/usr/lib"};
		for (const char *root : roots) {
			const int n = snprintf(tuple_folder, sizeof tuple_folder, "%s/%.*s", root, length,
					       start + 1);
			if (n > 0 && static_cast<size_t>(n) < sizeof tuple_folder)
				add_folder(tuple_folder, static_cast<size_t>(n));
		}
	}
	for (size_t i = 0; i < search.folder_count; i++)
		cover_folder(search.folders[i]);
}
