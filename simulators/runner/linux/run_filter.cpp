// Linux: the seccomp filter of a run (see run_sandbox.h), which the run's
// init loads before it starts the command. Its list is Flatpak's for
// programs that are not debuggers' tools of their own, less the refusal of
// ptrace (a run's programs may debug each other; the init cannot be
// traced, see run_init.cpp), and with the calls that would leave a file
// with a setuid or setgid bit behind.
#include "run_sandbox.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/personality.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/ioctl.h>

namespace {

// Makes call fail with error where each (argument & mask) == value.
int refuse_when(scmp_filter_ctx filter, int error, int call, unsigned arg, uint64_t mask, uint64_t value)
{
	scmp_arg_cmp compared = {};
	compared.arg = arg;
	compared.op = SCMP_CMP_MASKED_EQ;
	compared.datum_a = mask;
	compared.datum_b = value;
	return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call, 1,
				      &compared);
}

int refuse(scmp_filter_ctx filter, int error, int call)
{
	return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(static_cast<uint32_t>(error)), call, 0, nullptr);
}

// What no program of a run needs: the kernel's log and keyrings, accounting
// and quotas, the NUMA calls, other namespaces, mounts, typing into the
// terminal, the performance counters and the old personalities; and a
// file opened by its handle, past the run's tree, which root's power to
// read past the modes would otherwise allow.
int refuse_unneeded(scmp_filter_ctx filter)
{
	const int eperm[] = {SCMP_SYS(syslog),
			     SCMP_SYS(uselib),
			     SCMP_SYS(acct),
			     SCMP_SYS(quotactl),
			     SCMP_SYS(add_key),
			     SCMP_SYS(keyctl),
			     SCMP_SYS(request_key),
			     SCMP_SYS(move_pages),
			     SCMP_SYS(mbind),
			     SCMP_SYS(get_mempolicy),
			     SCMP_SYS(set_mempolicy),
			     SCMP_SYS(migrate_pages),
			     SCMP_SYS(setns),
			     SCMP_SYS(mount),
			     SCMP_SYS(umount),
			     SCMP_SYS(umount2),
			     SCMP_SYS(pivot_root),
			     SCMP_SYS(chroot),
			     SCMP_SYS(perf_event_open),
			     SCMP_SYS(open_by_handle_at)};
	int result = 0;
	for (int call : eperm)
		if (result == 0)
			result = refuse(filter, EPERM, call);
	// The newer mount calls, and clone3, whose flags are out of sight (by
	// name: a call that an architecture lacks is libseccomp's to leave
	// out there; one that it does not know at all is __NR_SCMP_ERROR):
	// said to be missing, so that the C library falls back to clone.
	const char *const missing[] = {"open_tree", "move_mount",    "fsopen", "fsconfig", "fsmount",
				       "fspick",    "mount_setattr", "clone3", "openat2"};
	for (const char *name : missing) {
		const int call = seccomp_syscall_resolve_name(name);
		if (result == 0 && call != __NR_SCMP_ERROR)
			result = refuse(filter, ENOSYS, call);
	}
	// No user namespace, in which root would have its powers back.
	const uint64_t new_user = CLONE_NEWUSER;
	if (result == 0)
		result = refuse_when(filter, EPERM, SCMP_SYS(unshare), 0, new_user, new_user);
	if (result == 0)
		result = refuse_when(filter, EPERM, SCMP_SYS(clone), 0, new_user, new_user);
	// Nothing types into the terminal that the run shares with the user's
	// shell, or pastes into a virtual console.
	const unsigned long requests[] = {TIOCSTI, TIOCLINUX};
	for (unsigned long request : requests)
		if (result == 0)
			result = refuse_when(filter, EPERM, SCMP_SYS(ioctl), 1, 0xffffffffU, request);
	// The personalities of other systems and of old programs; a debugger's
	// ADDR_NO_RANDOMIZE and a 32-bit build's PER_LINUX32 stay, as does the
	// query (0xffffffff, the one value with bit 31).
	const uint64_t unusual[] = {READ_IMPLIES_EXEC, MMAP_PAGE_ZERO, ADDR_COMPAT_LAYOUT, ADDR_LIMIT_32BIT,
				    ADDR_LIMIT_3GB,    SHORT_INODE,    WHOLE_SECONDS,      STICKY_TIMEOUTS,
				    UNAME26,           FDPIC_FUNCPTRS};
	for (uint64_t flag : unusual)
		if (result == 0)
			result = refuse_when(filter, EPERM, SCMP_SYS(personality), 0, 0x80000000U | flag,
					     flag);
	// Sockets of the families a program of the run talks through: local,
	// IPv4 and IPv6, and netlink; not Bluetooth, CAN, packet sockets and
	// the rest, which reach devices past the run's own network.
	const int allowed[] = {AF_UNSPEC, AF_UNIX, AF_INET, AF_INET6, AF_NETLINK};
	int next = 0;
	for (int family : allowed) {
		for (int other = next; other < family && result == 0; other++)
			result = refuse_when(filter, EAFNOSUPPORT, SCMP_SYS(socket), 0, 0xffffffffU,
					     static_cast<uint64_t>(other));
		next = family + 1;
	}
	if (result == 0) {
		scmp_arg_cmp later = {};
		later.arg = 0;
		later.op = SCMP_CMP_GE;
		later.datum_a = static_cast<uint64_t>(next);
		result = seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1,
						&later);
	}
	return result;
}

// Nothing a run leaves gives anyone more power later: no call sets a
// setuid or setgid bit, by a change of mode or a mode at creation, for
// root or a user. (A file capability needs CAP_SETFCAP, which no run has.)
int refuse_set_id_bits(scmp_filter_ctx filter)
{
	// Each call, and which of its arguments (from 0) is the mode.
	struct mode_call {
		const char *name;
		unsigned mode_arg;
	};
	const mode_call calls[] = {{"chmod", 1},     {"fchmod", 1}, {"fchmodat", 2},
				   {"fchmodat2", 2}, {"creat", 1},  {"mknod", 1},
				   {"mknodat", 2},   {"mkdir", 1},  {"mkdirat", 2}};
	const uint64_t bits[] = {S_ISUID, S_ISGID};
	int result = 0;
	for (const mode_call &call : calls) {
		const int number = seccomp_syscall_resolve_name(call.name);
		if (number == __NR_SCMP_ERROR)
			continue;
		for (uint64_t bit : bits)
			if (result == 0)
				result = refuse_when(filter, EPERM, number, call.mode_arg, bit, bit);
	}
	// open and openat read their mode only when they make a file, and a
	// caller that makes none may leave anything there (the sanitizers'
	// run time does).
	const mode_call opens[] = {{"open", 2}, {"openat", 3}};
	const uint64_t making[] = {O_CREAT, O_TMPFILE & ~O_DIRECTORY};
	for (const mode_call &call : opens) {
		const int number = seccomp_syscall_resolve_name(call.name);
		for (uint64_t bit : bits)
			for (uint64_t make : making) {
				scmp_arg_cmp both[2] = {};
				both[0].arg = call.mode_arg - 1;
				both[0].op = SCMP_CMP_MASKED_EQ;
				both[0].datum_a = make;
				both[0].datum_b = make;
				both[1].arg = call.mode_arg;
				both[1].op = SCMP_CMP_MASKED_EQ;
				both[1].datum_a = bit;
				both[1].datum_b = bit;
				if (result == 0 && number != __NR_SCMP_ERROR)
					result = seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(EPERM), number,
									2, both);
			}
	}
	// A libseccomp older than fchmodat2 (Linux 6.6) lets it through
	// unless it is refused by its number, the same on every architecture
	// here; the C library then falls back to fchmodat.
	const int fchmodat2_number = 452;
	if (result == 0 && seccomp_syscall_resolve_name("fchmodat2") == __NR_SCMP_ERROR)
		result = refuse(filter, ENOSYS, fchmodat2_number);
	return result;
}

} // namespace

int run_load_filter()
{
	scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
	if (filter == nullptr)
		return -1;
		// The other architectures whose programs this kernel runs.
#if defined(__x86_64__) || defined(__i386__)
	const uint32_t others[] = {SCMP_ARCH_X86_64, SCMP_ARCH_X86, SCMP_ARCH_X32};
#elif defined(__aarch64__) || defined(__arm__)
	const uint32_t others[] = {SCMP_ARCH_AARCH64, SCMP_ARCH_ARM};
#else
	const uint32_t others[] = {SCMP_ARCH_NATIVE};
#endif
	for (uint32_t arch : others)
		static_cast<void>(seccomp_arch_add(filter, arch));
	// Its calls sorted in a tree: half the time to build it, and each
	// call is found in fewer steps (a libseccomp without it keeps a list).
	static_cast<void>(seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2));
	int result = refuse_unneeded(filter);
	if (result == 0)
		result = refuse_set_id_bits(filter);
	if (result == 0)
		result = seccomp_load(filter);
	seccomp_release(filter);
	return result == 0 ? 0 : -1;
}
