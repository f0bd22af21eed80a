// Linux: the run's own namespaces (see run_namespace.h). First a mount
// namespace (with a user namespace when the runner is not root, which
// gives it the right to mount there), in which the simulated libraries
// are bound over the platform's and /dev is built anew without the USB
// devices; then a second user and mount namespace, below the first, in
// which the kernel locks those mounts: no one in the run can unmount them.
#include "run_namespace.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim_run.h"

namespace {

// The source and type of a mount that takes neither (a bind, a change of
// propagation), given all the same: memory checkers read them.
const char none[] = "none";

const char *const library_names[] = {"libquillon.so.1", "libquillon-vireo.so.1"};
const size_t library_count = sizeof library_names / sizeof library_names[0];

// Says which step the kernel refused, and why; returns -1.
int refused(const char *step, const char *what)
{
	const int error = errno;
	fprintf(stderr,
		"quillon-sim: cannot keep the run apart from the adapters: %s%s%s: %s (quillon-sim "
		"--no-namespace runs it on the library path alone; see quillon-sim(1))\n",
		step, *what != '\0' ? " " : "", what, strerror(error));
	return -1;
}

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
	for (size_t i = 0; i < library_count && sim_count < max_sims; i++) {
		sim_file &sim = sims[sim_count];
		struct stat info = {};
		const int n = snprintf(sim.path, sizeof sim.path, "%s/%s", folder, library_names[i]);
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

// Binds the simulated library of the same name and architecture over the
// platform's library at path, if there is one of each. A library for an
// architecture without simulated libraries stays: it finds no adapter.
int cover(const char *path, size_t name)
{
	struct stat info = {};
	if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
		return 0;
	const file_id id = {info.st_dev, info.st_ino};
	if (is_simulated(id))
		return 0;
	for (size_t i = 0; i < covered_count; i++)
		if (covered[i].device == id.device && covered[i].inode == id.inode)
			return 0;
	elf_kind kind = {};
	if (!read_kind(path, &kind))
		return 0;
	for (size_t i = 0; i < sim_count; i++) {
		if (sims[i].name != name || !same_kind(sims[i].kind, kind))
			continue;
		if (mount(sims[i].path, path, none, MS_BIND, nullptr) != 0)
			return refused("binding the simulated library over", path);
		if (covered_count < max_covered)
			covered[covered_count++] = id;
		return 0;
	}
	return 0;
}

int cover_in(const char *folder)
{
	char path[PATH_MAX];
	for (size_t i = 0; i < library_count; i++) {
		const int n = snprintf(path, sizeof path, "%s/%s", folder, library_names[i]);
		if (n > 0 && static_cast<size_t>(n) < sizeof path && cover(path, i) != 0)
			return -1;
	}
	return 0;
}

// The glibc-hwcaps subfolders of folder, which the loader searches first.
int cover_hwcaps(const char *folder)
{
	char path[PATH_MAX];
	const int n = snprintf(path, sizeof path, "%s/glibc-hwcaps", folder);
	DIR *dir = n > 0 && static_cast<size_t>(n) < sizeof path ? opendir(path) : nullptr;
	if (dir == nullptr)
		return 0;
	char sub[PATH_MAX];
	int result = 0;
	for (const dirent *entry = readdir(dir); entry != nullptr && result == 0; entry = readdir(dir)) {
		const int m = snprintf(sub, sizeof sub, "%s/%s", path, entry->d_name);
		if (entry->d_name[0] != '.' && m > 0 && static_cast<size_t>(m) < sizeof sub)
			result = cover_in(sub);
	}
	closedir(dir);
	return result;
}

// The folders already searched: /lib is /usr/lib on most systems now.
const size_t max_folders = 64;
file_id searched[max_folders];
size_t searched_count;

bool searched_before(const char *folder)
{
	struct stat info = {};
	if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
		return true;
	for (size_t i = 0; i < searched_count; i++)
		if (searched[i].device == info.st_dev && searched[i].inode == info.st_ino)
			return true;
	if (searched_count < max_folders)
		searched[searched_count++] = {info.st_dev, info.st_ino};
	return false;
}

// A folder, its glibc-hwcaps subfolders, and with multiarch set its
// multiarch ones (x86_64-linux-gnu, arm-linux-gnueabihf) and theirs.
int cover_folder(const char *folder, bool multiarch)
{
	if (searched_before(folder))
		return 0;
	if (cover_in(folder) != 0 || cover_hwcaps(folder) != 0)
		return -1;
	DIR *dir = multiarch ? opendir(folder) : nullptr;
	if (dir == nullptr)
		return 0;
	char sub[PATH_MAX];
	int result = 0;
	for (const dirent *entry = readdir(dir); entry != nullptr && result == 0; entry = readdir(dir)) {
		if (strstr(entry->d_name, "-linux-") == nullptr)
			continue;
		const int n = snprintf(sub, sizeof sub, "%s/%s", folder, entry->d_name);
		if (n > 0 && static_cast<size_t>(n) < sizeof sub)
			result = cover_folder(sub, false);
	}
	closedir(dir);
	return result;
}

// The loader's cache (glibc's format 1.1, alone or after the old one):
// each entry names a library and the file it is in.
int cover_cached()
{
	const int fd = open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
	struct stat info = {};
	if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 48) {
		if (fd >= 0)
			close(fd);
		return 0;
	}
	const size_t size = static_cast<size_t>(info.st_size);
	void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	close(fd);
	if (map == MAP_FAILED)
		return 0;
	const char *const file = static_cast<const char *>(map);
	const char magic[] = "glibc-ld.so.cache1.1";
	const char *cache = static_cast<const char *>(memmem(file, size, magic, sizeof magic - 1));
	int result = 0;
	if (cache != nullptr && static_cast<size_t>(cache - file) + 48 <= size) {
		const size_t room = size - static_cast<size_t>(cache - file);
		uint32_t count = 0;
		memcpy(&count, cache + 20, sizeof count);
		for (size_t i = 0; i < count && result == 0 && 48 + (i + 1) * 24 <= room; i++) {
			uint32_t key = 0;
			uint32_t value = 0;
			memcpy(&key, cache + 48 + i * 24 + 4, sizeof key);
			memcpy(&value, cache + 48 + i * 24 + 8, sizeof value);
			if (key >= room || value >= room ||
			    memchr(cache + key, '\0', room - key) == nullptr ||
			    memchr(cache + value, '\0', room - value) == nullptr)
				continue;
			for (size_t name = 0; name < library_count && result == 0; name++)
				if (strcmp(cache + key, library_names[name]) == 0)
					result = cover(cache + value, name);
		}
	}
	munmap(map, size);
	return result;
}

int cover_platform_libraries(const char *sim_folder)
{
	find_sims(sim_folder);
	if (cover_cached() != 0)
		return -1;
	const char *const multiarch[] = {"/lib", "/usr/lib", "/usr/local/lib"};
	for (const char *folder : multiarch)
		if (cover_folder(folder, true) != 0)
			return -1;
	const char *const plain[] = {"/lib64",     "/usr/lib64", "/lib32",
				     "/usr/lib32", "/libx32",    "/usr/libx32"};
	for (const char *folder : plain)
		if (cover_folder(folder, false) != 0)
			return -1;
	return 0;
}

// The entries of /dev that lead to an adapter.
bool leads_to_adapter(const char *name)
{
	return strcmp(name, "bus") == 0 || strcmp(name, "usb") == 0 || strcmp(name, "serial") == 0 ||
	       strncmp(name, "hidraw", 6) == 0 || strncmp(name, "ttyUSB", 6) == 0 ||
	       strncmp(name, "ttyACM", 6) == 0;
}

// Copies the entry name of the old /dev (the current folder) into the new
// one: a link as a link, anything else bound.
int copy_entry(int old, const char *name)
{
	char target[PATH_MAX];
	struct stat info = {};
	if (fstatat(old, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
		return 0;
	const int n = snprintf(target, sizeof target, "/dev/%s", name);
	if (n < 0 || static_cast<size_t>(n) >= sizeof target)
		return 0;
	if (S_ISLNK(info.st_mode)) {
		char link[PATH_MAX];
		const ssize_t length = readlinkat(old, name, link, sizeof link - 1);
		if (length < 0)
			return 0;
		link[length] = '\0';
		return symlink(link, target) == 0 ? 0 : refused("making", target);
	}
	if (S_ISDIR(info.st_mode)) {
		if (mkdir(target, 0755) != 0)
			return refused("making", target);
	} else if (mknod(target, S_IFREG | 0644, 0) != 0) {
		return refused("making", target);
	}
	if (mount(name, target, none, MS_BIND | MS_REC, nullptr) != 0)
		return refused("binding", target);
	return 0;
}

// /dev anew, on a tmpfs: every entry of the old one but those that lead
// to an adapter, and the run's mark. The old /dev stays reachable, under
// the new one, as the current folder.
int rebuild_dev()
{
	const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (here < 0)
		return refused("opening", "the current folder");
	DIR *old = nullptr;
	int result = 0;
	if (chdir("/dev") != 0 || (old = opendir(".")) == nullptr)
		result = refused("reading", "/dev");
	else if (mount("tmpfs", "/dev", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755,size=256k") !=
		 0)
		result = refused("mounting a tmpfs on", "/dev");
	const char *const marker_name = sim_run_marker + strlen("/dev/");
	for (const dirent *entry = old != nullptr && result == 0 ? readdir(old) : nullptr; entry != nullptr;
	     entry = readdir(old)) {
		const char *name = entry->d_name;
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, marker_name) == 0 ||
		    leads_to_adapter(name))
			continue;
		result = copy_entry(dirfd(old), name);
		if (result != 0)
			break;
	}
	if (old != nullptr)
		closedir(old);
	if (result == 0) {
		const int fd = open(sim_run_marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
		if (fd < 0 || close(fd) != 0)
			result = refused("making", sim_run_marker);
	}
	if (result == 0 && mount("tmpfs", "/dev", "tmpfs",
				 MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0)
		result = refused("making /dev read-only", "");
	if (fchdir(here) != 0 && result == 0)
		result = refused("returning to", "the current folder");
	close(here);
	return result;
}

bool write_text(const char *path, const char *text)
{
	const int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	const size_t length = strlen(text);
	const bool written = write(fd, text, length) == static_cast<ssize_t>(length);
	return close(fd) == 0 && written;
}

// Maps in the user namespace of pid every id its parent has, each to
// itself: from the parent's own map (/proc/self/*_map, its first column).
bool map_all(pid_t pid, const char *which)
{
	char path[64];
	char map[4096];
	char mapped[8192];
	snprintf(path, sizeof path, "/proc/self/%s", which);
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	const ssize_t n = read(fd, map, sizeof map - 1);
	close(fd);
	if (n <= 0)
		return false;
	map[n] = '\0';
	size_t used = 0;
	for (char *line = map; *line != '\0';) {
		char *end = strchr(line, '\n');
		if (end != nullptr)
			*end = '\0';
		unsigned long first = 0;
		unsigned long outside = 0;
		unsigned long count = 0;
		if (sscanf(line, "%lu %lu %lu", &first, &outside, &count) == 3) {
			const int w = snprintf(mapped + used, sizeof mapped - used, "%lu %lu %lu\n", first,
					       first, count);
			if (w < 0 || static_cast<size_t>(w) >= sizeof mapped - used)
				return false;
			used += static_cast<size_t>(w);
		}
		if (end == nullptr)
			break;
		line = end + 1;
	}
	snprintf(path, sizeof path, "/proc/%ld/%s", static_cast<long>(pid), which);
	return used > 0 && write_text(path, mapped);
}

// A user namespace and a mount namespace of the caller's own. Not root, it
// maps only its own ids, as an unprivileged user may; root maps every id,
// from a helper that stays behind in the parent namespace, where it has
// the right to.
int enter_user_namespace()
{
	const uid_t uid = geteuid();
	const gid_t gid = getegid();
	char map[64];
	if (uid != 0) {
		if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
			return refused("unshare", "(a user namespace)");
		snprintf(map, sizeof map, "%lu %lu 1\n", static_cast<unsigned long>(uid),
			 static_cast<unsigned long>(uid));
		if (!write_text("/proc/self/uid_map", map))
			return refused("writing", "/proc/self/uid_map");
		snprintf(map, sizeof map, "%lu %lu 1\n", static_cast<unsigned long>(gid),
			 static_cast<unsigned long>(gid));
		if (!write_text("/proc/self/setgroups", "deny") || !write_text("/proc/self/gid_map", map))
			return refused("writing", "/proc/self/gid_map");
		return 0;
	}
	int go[2];
	if (pipe2(go, O_CLOEXEC) != 0)
		return refused("pipe", "");
	const pid_t runner = getpid();
	const pid_t helper = fork();
	if (helper < 0) {
		close(go[0]);
		close(go[1]);
		return refused("fork", "");
	}
	if (helper == 0) {
		char byte = 0;
		close(go[1]);
		const bool mapped = read(go[0], &byte, 1) == 1 && map_all(runner, "uid_map") &&
				    map_all(runner, "gid_map");
		_exit(mapped ? 0 : 1);
	}
	close(go[0]);
	const int shared = unshare(CLONE_NEWUSER | CLONE_NEWNS);
	const int error = errno;
	if (shared == 0 && write(go[1], "", 1) != 1)
		kill(helper, SIGKILL);
	close(go[1]);
	int status = 0;
	while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
	}
	errno = error;
	if (shared != 0)
		return refused("unshare", "(a user namespace)");
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		errno = EPERM;
		return refused("writing", "the user namespace's id maps");
	}
	return 0;
}

// Makes each mount point of /proc/self/mountinfo (its fifth field, with
// blanks written as octal escapes) a slave. Returns 0, or -1 when none was.
int slave_each()
{
	FILE *mounts = fopen("/proc/self/mountinfo", "re");
	if (mounts == nullptr)
		return -1;
	char line[2 * PATH_MAX];
	int made = 0;
	while (fgets(line, sizeof line, mounts) != nullptr) {
		char *field = line;
		for (int skip = 0; skip < 4 && field != nullptr; skip++) {
			field = strchr(field, ' ');
			if (field != nullptr)
				field++;
		}
		char *end = field != nullptr ? strchr(field, ' ') : nullptr;
		if (end == nullptr)
			continue;
		*end = '\0';
		char path[PATH_MAX];
		size_t used = 0;
		for (const char *p = field; *p != '\0' && used + 1 < sizeof path; p++) {
			if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' &&
			    p[3] >= '0' && p[3] <= '7') {
				path[used++] = static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 +
								 (p[3] - '0'));
				p += 3;
			} else {
				path[used++] = *p;
			}
		}
		path[used] = '\0';
		if (mount(none, path, none, MS_SLAVE, nullptr) == 0)
			made++;
	}
	fclose(mounts);
	return made > 0 ? 0 : -1;
}

// The kernel makes a user namespace only for a process of one thread: a
// runner started by an emulator (qemu-user) has more, and is refused
// before anything else is done.
bool single_threaded()
{
	DIR *tasks = opendir("/proc/self/task");
	int count = 0;
	if (tasks == nullptr)
		return true;
	for (const dirent *entry = readdir(tasks); entry != nullptr; entry = readdir(tasks))
		if (entry->d_name[0] != '.')
			count++;
	closedir(tasks);
	return count <= 1;
}

} // namespace

int run_apart(const char *sim_folder)
{
	if (!single_threaded()) {
		errno = EINVAL;
		return refused("unshare", "(the runner runs in more than one thread, as under an emulator)");
	}
	// Root may mount where it is; anyone else, in a user namespace.
	if (geteuid() == 0) {
		if (unshare(CLONE_NEWNS) != 0)
			return refused("unshare", "(a mount namespace)");
	} else if (enter_user_namespace() != 0) {
		return -1;
	}
	// What the run mounts stays in it; what the system mounts later still
	// reaches it. In a chroot, / is no mount point: there each mount that
	// can be seen is made a slave.
	const bool chrooted = mount(none, "/", none, MS_REC | MS_SLAVE, nullptr) != 0;
	if (chrooted && (errno != EINVAL || slave_each() != 0))
		return refused("mount", "(making / a slave)");
	if (cover_platform_libraries(sim_folder) != 0 || rebuild_dev() != 0)
		return -1;
	// Below a user namespace of its own, the mounts above are locked. The
	// kernel makes none in a chroot: there root's run stays root's, whose
	// programs could undo the mounts (anyone else's was refused above).
	if (chrooted && geteuid() == 0)
		return 0;
	return enter_user_namespace();
}
