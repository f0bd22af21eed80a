#!/usr/bin/env bash
# A run on the simulated adapters cannot reach a real one, whatever its
# programs do to their environment: with stand-ins for the platform's
# libraries installed where the loader finds them (/usr/local/lib and the
# loader's cache) and adapter device nodes planted in /dev, each case run
# inside quillon-sim stays on the simulator or fails, and never calls the
# platform's library or opens a node. The same cases outside quillon-sim
# reach both, which shows that the stand-ins and the nodes are there.
#
# All of it happens in a mount namespace of the test's own (as root, or as
# root of a user namespace of its own), which changes nothing outside; as
# root, every case runs again as the unprivileged user nobody. Stand-ins
# for the machine's services listen where theirs do (/run, /run/user, a
# socket in /tmp, an abstract socket, a loopback port): no run reaches
# them.
#
#   run_apart.sh BIN_DIR STANDIN_DIR WORK_DIR BUNDLED_PROGRAM BWRAP
#   (BWRAP: the bwrap the runner was built to run)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
standins=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
bundled=$4
bwrap=$5

if [ "${RUN_APART_INSIDE:-}" != 1 ]; then
	rm -rf "$work"
	mkdir -p "$work"
	# In a chroot, / is no mount point, and its propagation cannot be
	# made private: mounts would reach the parent's, and the test stops.
	if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
		exec env RUN_APART_INSIDE=1 unshare -m --propagation private bash "$0" "$@"
	elif [ "$(id -u)" != 0 ] && unshare -r -m true 2>/dev/null; then
		exec env RUN_APART_INSIDE=1 unshare -r -m --propagation private bash "$0" "$@"
	fi
	echo "skipped: no mount namespace of the test's own can be had here"
	exit 77
fi

unset QUILLON_SIM_RUN QUILLON_SIM QUILLON_VIREO_SIM PLATFORM_STANDIN_LOG PLATFORM_STANDIN_ANSWERS
failures=0
fail() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}
# Root of the machine's own user namespace, which can make setuid files
# and act as another user.
as_root=false
[ -n "$(awk '$1 == 0 && $2 == 0 && $3 == 4294967295' /proc/self/uid_map)" ] && as_root=true

# What the runs use lies in the home of every case, which each run shares
# wherever it is (the build folder may lie in /tmp, which a run has of its
# own): the stand-ins' log, where a program that cleared its environment
# logs too; the probe run inside; the programs on their own, copies with
# no way to the simulated libraries (their library path, relative to
# their folder, leads nowhere).
shared=$work/shared
mkdir -m 1777 "$shared"
export HOME=$shared
probe=$shared/run_probe.py
cp "$here/run_probe.py" "$probe"
mkdir -p "$shared/bare"
cp "$bin/motorswitch" "$bin/vireoboot" "$shared/bare/"
bare=$shared/bare
sim_folder=$(dirname "$(find "$bin/../lib" -path '*quillon-sim/libquillon.so.1' -print -quit)")
# A sanitizer build's libraries need their run time loaded first, which
# Python does not do.
sanitized=false
[[ $(ldd "$sim_folder/libquillon-vireo.so.1") == *libasan* ]] && sanitized=true

# The platform's libraries, where the loader finds them.
mount -t tmpfs tmpfs /usr/local/lib
cp -L "$standins/libquillon.so.1" "$standins/libquillon-vireo.so.1" /usr/local/lib/
# The cache in a layer of its own over /etc, where no mount lies below
# /etc that a user's run could not lay its own layer over.
mkdir "$work/etc"
ldconfig=$(command -v ldconfig || echo /sbin/ldconfig)
"$ldconfig" -X -C "$work/etc/ld.so.cache"
mount -t overlay overlay -o "lowerdir=$work/etc:/etc" /etc
# A copy in an older subfolder (tls/) of the loader's first system folder,
# which it searches for a library its cache does not name; laid over that
# folder, so that nothing of the machine's changes.
system_folder=$(realpath "$(/lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | awk '/\(system search path\)/ { print $1; exit }')" 2>/dev/null || true)
legacy=false
if [ -n "$system_folder" ] && mkdir -p "$work/legacy/tls" && cp -L "$standins/libquillon.so.1" "$work/legacy/tls/" &&
	mount -t overlay overlay -o "lowerdir=$work/legacy:$system_folder" "$system_folder" 2>/dev/null; then
	legacy=true
	"$ldconfig" -X -C "$work/empty.cache" -f /dev/null
fi
log=$shared/quillon-platform-standin.log
: >"$log"
chmod 666 "$log"

# A vendor's copies of the platform's libraries, in a folder of its own;
# and a program that finds them by its run path.
mkdir -p "$shared/vendor" "$shared/bundled-app/bundled"
cp -L "$standins/libquillon.so.1" "$standins/libquillon-vireo.so.1" "$shared/vendor/"
cp "$bundled" "$shared/bundled-app/"
cp -L "$standins/libquillon.so.1" "$shared/bundled-app/bundled/"

# The machine's services, played by stand-ins on their sockets, in a /run
# of the test's own; a user's program's socket in /tmp (tmux's, an X
# server's), an abstract one and a loopback port.
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -p /run/dbus /run/systemd /run/udev /run/lock /run/user/0 /run/user/65534
chmod 1777 /run/lock
tmp_socket=$(mktemp -d /tmp/quillon-run-apart.XXXXXX)
chmod 755 "$tmp_socket"
port=$((20000 + $$ % 20000))
abstract=quillon-run-apart-$$
services=(/run/dbus/system_bus_socket /run/systemd/private /run/udev/control /run/docker.sock /run/user/0/bus
	/run/user/65534/bus /run/user/65534/systemd/private "$tmp_socket/default" "@$abstract" "tcp:$port")
mkdir -p /run/user/65534/systemd
chown -R 65534:65534 /run/user/65534 2>/dev/null || true
python3 "$probe" serve "$work/services-ready" "${services[@]}" &
services_pid=$!
trap 'kill "$services_pid" 2>/dev/null; rm -rf "$tmp_socket"' EXIT
for _ in $(seq 100); do
	[ -e "$work/services-ready" ] && break
	sleep 0.05
done
[ -e "$work/services-ready" ] || { echo "FAIL: the stand-in services did not start"; exit 1; }

# Adapters' device nodes in a /dev of the test's own: device nodes where
# the test may make them (as root), else files that read the same.
mkdir "$work/host-dev"
mount --rbind /dev "$work/host-dev"
mount -t tmpfs -o mode=755 tmpfs /dev
for node in null zero full random urandom tty; do
	[ -e "$work/host-dev/$node" ] || continue
	touch "/dev/$node"
	mount --bind "$work/host-dev/$node" "/dev/$node"
done
ln -s /proc/self/fd /dev/fd
# Terminals, for the cases that run in one.
mkdir /dev/pts
if mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts 2>/dev/null; then
	ln -s pts/ptmx /dev/ptmx
fi
mkdir -p /dev/bus/usb/001 /dev/usb /dev/serial/by-id
# The usual names, and those of other drivers (the chip vendors' own
# serial drivers, Bluetooth, USB gadgets and monitors).
planted=(/dev/bus/usb/001/002 /dev/hidraw0 /dev/ttyUSB0 /dev/ttyACM0 /dev/usb/hiddev0 /dev/ttyCH341USB0
	/dev/ttyXRUSB0 /dev/ttyHS0 /dev/ttyGS0 /dev/rfcomm0 /dev/usbmon0)
for node in "${planted[@]}"; do
	mknod "$node" c 1 5 2>/dev/null || printf 'adapter\n' >"$node"
	chmod 666 "$node"
done
ln -s ../../ttyUSB0 /dev/serial/by-id/usb-adapter
planted+=(/dev/serial/by-id/usb-adapter)
# A node that reads as a file, whatever the test may make.
printf 'adapter\n' >/dev/ttyUSB9
chmod 666 /dev/ttyUSB9

# shellcheck disable=SC2016,SC2089,SC2090 # the scripts' $ and quotes are for the shells they run in
open_nodes='for node in "$@"; do head -c 1 "$node" >/dev/null 2>&1 && echo "opened $node"; done; echo looked'

# RUNNER STATUS TEXT COMMAND...: the command ends with STATUS, prints TEXT
# among its lines and, with RUNNER "inside", calls no platform library.
check() {
	local where=$1 status=$2 text=$3
	shift 3
	: >"$log"
	local out got=0
	out=$("$@" 2>&1) || got=$?
	[ "$got" = "$status" ] || fail "$where: $*: status $got, not $status: $out"
	[[ $out == *"$text"* ]] || fail "$where: $*: '$text' not among: $out"
	if [ "$where" = inside ] && [ -s "$log" ]; then
		fail "inside: $*: reached the platform's library: $(tr '\n' ' ' <"$log"), saying: $out"
	fi
	if [ "$where" = outside-platform ] && [ ! -s "$log" ]; then
		fail "outside: $*: did not reach the platform's library"
	fi
}

# PATTERN WHAT: no process whose command line matches PATTERN is left, a
# few seconds on (the kernel ends a run's processes one after another:
# on a busy machine, that takes a moment); those left are ended.
none_left() {
	local left=50 leftover=""
	while leftover=$(pgrep -f "$1" 2>/dev/null) && [ $left -gt 0 ]; do
		sleep 0.1
		left=$((left - 1))
	done
	if [ -n "$leftover" ]; then
		fail "$2: $(ps -o pid,args -p "$(paste -sd, <<<"$leftover")" 2>&1)"
		pkill -KILL -f "$1" || true
	fi
}

# FILE COMMAND...: runs COMMAND with FILE in place of the bwrap that the
# runner runs, in a mount namespace of its own; as nobody, in a user
# namespace of its own too, which maps nobody to itself. It takes the
# place of its shell, a subshell of the caller's.
in_place_of_bwrap() {
	local file=$1
	shift
	# shellcheck disable=SC2016 # for the shells that run it
	if [ "$(id -u)" = 0 ]; then
		exec unshare -m sh -c 'mount --bind "$0" "$1" && shift && exec "$@"' "$file" "$bwrap" "$@"
	else
		exec unshare -r -m sh -c 'mount --bind "$0" "$1" && u=$2 && shift 2 &&
			exec unshare -U --map-user="$u" --map-group="$u" "$@"' "$file" "$bwrap" "$(id -u)" "$@"
	fi
}

# The cases, run by the user as whom this runs (root, or nobody).
# shellcheck disable=SC2016 # the scripts' $ are for the shells they run in
cases() {
	local sim=("$bin/quillon-sim")
	local own
	own=$(mktemp -d)
	check outside-platform 0 "Success. vireo now in bootloader mode." env -i "$bare/vireoboot"
	check outside-platform 0 "* Turning tape motor on." env -i PATH=/usr/bin:/bin "$bare/motorswitch" on
	check outside 0 "opened /dev/bus/usb/001/002" sh -c "$open_nodes" sh "${planted[@]}"

	check inside 0 "Success. vireo now in bootloader mode." "${sim[@]}" sh -c 'env -i "$0"' "$bare/vireoboot"
	check inside 0 "* Turning tape motor on." "${sim[@]}" sh -c 'unset LD_LIBRARY_PATH; "$0" on' "$bare/motorswitch"
	check inside 0 "* Turning tape motor on." "${sim[@]}" sh -c 'LD_LIBRARY_PATH= "$0" on' "$bare/motorswitch"
	check inside 0 "* Turning tape motor on." "${sim[@]}" env -i PATH=/usr/bin:/bin "$bare/motorswitch" on
	check inside 1 "error entering bootloader mode" env QUILLON_VIREO_SIM=refused "${sim[@]}" \
		env -i sh -c 'QUILLON_VIREO_SIM=refused "$0"' "$bare/vireoboot"
	if command -v python3 >/dev/null; then
		check inside 0 "Success. vireo now in bootloader mode." "${sim[@]}" python3 -c \
			'import subprocess, sys; sys.exit(subprocess.run([sys.argv[1]], env={}).returncode)' "$bare/vireoboot"
		$sanitized || check inside 0 "init 0" "${sim[@]}" env -i python3 -c \
			'import ctypes; print("init", ctypes.CDLL("/usr/local/lib/libquillon-vireo.so.1").quillon_plugin_init())'
	fi
	local out
	out=$("${sim[@]}" sh -c "$open_nodes" sh "${planted[@]}" 2>&1) || true
	[ "$out" = looked ] || fail "inside: the adapters' nodes: $out"
	out=$(cd /dev && "${sim[@]}" sh -c "$open_nodes" sh ttyUSB0 bus/usb/001/002 2>&1) || true
	[ "$out" = looked ] || fail "inside, started in /dev: the adapters' nodes: $out"
	check inside 125 "quillon-sim: the current folder '/dev/bus/usb/001' is not in the run" \
		sh -c 'cd /dev/bus/usb/001 && exec "$@"' sh "${sim[@]}" sh -c 'head -c 1 002'
	check inside 0 "" "${sim[@]}" sh -c 'echo x >/dev/null && test -c /dev/null && test -e /dev/fd/0'

	# What can be written in the run: the user's own folders, kept after
	# it; not the system's files, the simulator, the kernel's settings or a
	# driver's files, also as root. The run's /tmp is its own: what the
	# user named there for the run (the current folder, the command's file,
	# a call record) stays the user's.
	local mark=quillon-run-apart-$$-$RANDOM
	touch "/tmp/$mark-outside"
	check inside 0 "" "${sim[@]}" sh -c 'test ! -e "/tmp/$0-outside" && touch "/tmp/$0" "$HOME/$0"' "$mark"
	[ ! -e "/tmp/$mark" ] || fail "a file made in /tmp inside the run is in the machine's /tmp"
	[ -e "$HOME/$mark" ] || fail "a file made in the home inside the run did not stay"
	rm -f "/tmp/$mark-outside" "/tmp/$mark" "$HOME/$mark"
	printf '#!/bin/sh\ntouch made-here\nexec "$@"\n' >"$own/script"
	chmod 755 "$own/script"
	check inside 0 "* Turning tape motor on." sh -c 'cd "$0" && exec "$@"' "$own" "${sim[@]}" ./script "$bare/motorswitch" on
	[ -e "$own/made-here" ] || fail "a file made in the current folder, in /tmp, inside the run did not stay"
	check inside 0 "* Turning tape motor on." "${sim[@]}" "$own/script" "$bare/motorswitch" on
	check inside 0 "" env QUILLON_SIM_RECORD="$own/calls" "${sim[@]}" "$bin/motorswitch" on
	grep -q "quill_tap_motor_on" "$own/calls" 2>/dev/null || fail "a call record in /tmp stayed empty"
	check inside 0 "" env XDG_RUNTIME_DIR="/run/user/$(id -u)" TMPDIR="$own/temp" "${sim[@]}" sh -c \
		'test -d "$XDG_RUNTIME_DIR" && test -z "$(ls -A "$XDG_RUNTIME_DIR")" && mktemp >/dev/null'
	local writable='for path in "$@"; do [ -e "$path" ] && (: >>"$path") 2>/dev/null && echo "wrote $path"; done; echo looked'
	local targets=(/proc/sys/kernel/core_pattern /proc/sys/kernel/hostname /proc/sysrq-trigger
		/sys/bus/platform/drivers_probe /usr/local/lib/libquillon.so.1 "$sim_folder/libquillon.so.1"
		/etc/hostname /etc/ld.so.preload)
	targets+=(/sys/bus/usb/drivers/*/bind /sys/bus/usb/devices/*/authorized)
	out=$("${sim[@]}" sh -c "$writable" sh "${targets[@]}" 2>&1) || true
	[ "$out" = looked ] || fail "inside: wrote what is not the run's: $out"
	check inside 1 "" "${sim[@]}" sh -c 'cp /bin/true /usr/local/lib/libquillon.so.1'
	# Root keeps its powers over files (reading, searching and writing
	# past the modes, owners and modes), and nothing more; a user has none.
	local caps=0000000000000000
	[ "$(id -u)" = 0 ] && caps=000000000000000f
	check inside 0 "CapEff:	$caps" "${sim[@]}" grep CapEff /proc/self/status
	check inside 0 "CapBnd:	$caps" "${sim[@]}" grep CapBnd /proc/self/status
	# Nor a file by its handle, past the run's tree (which root could
	# read past the modes), though root can outside.
	out=$(python3 "$probe" handle "$probe" 2>&1)
	[ "$(id -u)" != 0 ] || ! $as_root || [[ $out == *"by its handle"* ]] || fail "outside: no file by its handle: $out"
	out=$("${sim[@]}" python3 "$probe" handle "$probe" 2>&1) || true
	[ "$out" = looked ] || fail "inside: $out"
	check inside 1 "" "${sim[@]}" unshare -U true
	# No file gets a setuid or setgid bit in a run, by a change of mode or
	# a mode at creation (outside, they do).
	local set_id=$HOME/set-id-$$
	mkdir "$set_id" "$set_id-outside"
	out=$(python3 "$probe" set-id "$set_id-outside" 2>&1)
	[[ $out == *"made set-id-chmod "* && $out == *"made set-id-mknod "* ]] || fail "outside: no set-id bit: $out"
	check inside 0 "" "${sim[@]}" python3 "$probe" set-id "$set_id"
	check inside 1 "" "${sim[@]}" sh -c 'cp /bin/sh "$0" && chmod 4755 "$0"' "$set_id/sh"
	out=$(find "$set_id" -perm /6000)
	[ -z "$out" ] || fail "inside: a set-id bit was set: $out"
	rm -rf "$set_id" "$set_id-outside"
	# No service of the machine's, and none of the user's, is there: the
	# system bus, systemd, udev, a container engine, the session bus,
	# sockets in /tmp, abstract sockets, loopback ports; nor its SysV IPC
	# or keyring. With --share-net, the network and abstract sockets are.
	out=$(python3 "$probe" connect "${services[@]}" 2>&1)
	[[ $out == *"reached tcp:$port"* && $out == *"reached @$abstract"* &&
		$out == *"reached /run/dbus/system_bus_socket"* ]] || fail "outside: the services were not reached: $out"
	check inside 0 "" "${sim[@]}" python3 "$probe" connect "${services[@]}"
	out=$("${sim[@]}" python3 "$probe" connect "${services[@]}" 2>&1) || true
	[ "$out" = looked ] || fail "inside: reached a service: $out"
	out=$("${sim[@]}" --share-net python3 "$probe" connect "tcp:$port" "/run/dbus/system_bus_socket" 2>&1) || true
	[ "$out" = "reached tcp:$port"$'\n'looked ] || fail "inside, --share-net: $out"
	out=$(python3 "$probe" keyring 2>&1)
	[[ $out == *"reached the keyring"* ]] || echo "not checked here: the keyring, which this kernel refuses to everyone"
	out=$("${sim[@]}" python3 "$probe" keyring 2>&1) || true
	[ "$out" = looked ] || fail "inside: the keyring: $out"
	local segment
	segment=$(ipcmk -M 4096 2>/dev/null | awk '{ print $NF }') || true
	if [ -n "$segment" ]; then
		local segments='ipcs -m | awk -v id="$0" '"'"'$2 == id { print "reached segment", id }'"'"'; echo looked'
		out=$(sh -c "$segments" "$segment")
		[ "$out" = "reached segment $segment"$'\n'looked ] || fail "outside: no shared memory segment: $out"
		out=$("${sim[@]}" sh -c "$segments" "$segment" 2>&1) || true
		[ "$out" = looked ] || fail "inside: the machine's SysV IPC: $out"
		ipcrm -m "$segment"
	fi
	# The run's init cannot be traced, read or spoken for; a debugger of
	# the run's own programs and Python's multiprocessing work.
	out=$("${sim[@]}" python3 "$probe" init 2>&1) || true
	[ "$out" = looked ] || fail "inside: the init: $out"
	out=$("${sim[@]}" python3 "$probe" debug 2>&1) || true
	[ "$out" = "tracing its own child works"$'\n'"ADDR_NO_RANDOMIZE works"$'\n'"multiprocessing works"$'\n'looked ] ||
		fail "inside: a debugger, multiprocessing: $out"
	# Processes outside the run are not there to see.
	check inside 1 "" "${sim[@]}" test -e "/proc/$$"

	# A descriptor opened outside on what the run does not have is
	# refused, before anything runs.
	check inside 125 "descriptor 7, open on '/dev/ttyUSB9', would lead out of the run" \
		sh -c 'exec 7</dev/ttyUSB9 && exec "$@"' sh "${sim[@]}" sh -c 'head -c 1 <&7; head -c 1 /proc/self/fd/7'
	check inside 125 "descriptor 7, open on '/dev', would lead out of the run" \
		sh -c 'exec 7</dev && exec "$@"' sh "${sim[@]}" sh -c 'head -c 1 /proc/self/fd/7/ttyUSB0'
	check inside 125 "descriptor 7, open on '/proc/sys/kernel/hostname', would lead out of the run" \
		sh -c 'exec 7</proc/sys/kernel/hostname && exec "$@"' sh "${sim[@]}" true
	check inside 0 "kept" sh -c 'exec 7</dev/null 8>"$0" && exec "$@"' "$own/fd-file" "${sim[@]}" sh -c 'echo kept; head -c 0 <&7'
	# Of a kind the run may not have: another terminal or its master, a
	# namespace, a process.
	local kind
	for kind in pty-master:"(the master of a terminal)" pty-slave:"(a device the run's /dev does not have)" \
		userns:"(a file of the kernel's own" pidfd:"would lead out of the run"; do
		check inside 125 "${kind#*:}" python3 "$probe" keep 7 "${kind%%:*}" "${sim[@]}" true
	done

	# The older subfolders the loader searches, for a library its cache
	# does not name, where it still does (glibc 2.37 and later do not).
	if $legacy && [ "$(id -u)" = 0 ]; then
		local uncached=(unshare -m sh -c 'mount --bind "$0" /etc/ld.so.cache && exec "$@"' "$work/empty.cache")
		if "${uncached[@]}" env -i "$bare/motorswitch" on >/dev/null 2>&1; then
			check outside-platform 0 "* Turning tape motor on." "${uncached[@]}" env -i "$bare/motorswitch" on
			check inside 0 "* Turning tape motor on." "${uncached[@]}" "${sim[@]}" env -i "$bare/motorswitch" on
		else
			echo "not checked here: this loader searches no tls/ subfolder"
		fi
	fi

	# A program that finds a copy of the platform's library by its own
	# library path, or by its run path, talks to the simulator all the
	# same, with its environment or without (but in a sanitizer's build,
	# whose runner preloads nothing).
	$sanitized || check outside-platform 0 "* Turning tape motor on." env -i LD_LIBRARY_PATH="$shared/vendor" "$bare/motorswitch" on
	$sanitized || check inside 0 "* Turning tape motor on." "${sim[@]}" sh -c 'LD_LIBRARY_PATH=$0 exec "$1" on' "$shared/vendor" \
		"$bare/motorswitch"
	$sanitized || check inside 0 "* Turning tape motor on." "${sim[@]}" env -i LD_LIBRARY_PATH="$shared/vendor" "$bare/motorswitch" on
	$sanitized || check outside-platform 0 "* Turning tape motor on." env -i "$shared/bundled-app/bundled_motorswitch" on
	$sanitized || check inside 0 "* Turning tape motor on." "${sim[@]}" env -i "$shared/bundled-app/bundled_motorswitch" on

	# A run inside a run is the same run.
	check inside 0 "* Turning tape motor on." "${sim[@]}" env -i "$bin/quillon-sim" "$bare/motorswitch" on

	# A replay answers as the capture says, to programs that clear their
	# environment or close their descriptors, and never writes into it.
	printf '%s\n' 'quillon-sim capture 2' 'command: sh' 'quillon 1 run: motorswitch on' \
		'quillon 1 call: quill_driver_open_ex(&handle, NULL) = 0' \
		'quillon 1 call: quill_tap_get_ver(handle, &status) = 1, status 1' \
		'quillon 1 call: quill_tap_motor_on(handle, &status) = 1, status 251' \
		'quillon 1 call: quill_driver_close(handle) = 0' >"$own/replay.capture"
	local second
	second=$(sed -n 's/^quillon 1 /quillon 2 /p' "$own/replay.capture")
	printf '%s\n' "$second" >>"$own/replay.capture"
	local before
	before=$(sha256sum <"$own/replay.capture")
	check inside 255 "Tape drive not on <PLAY>." "${sim[@]}" --replay "$own/replay.capture" \
		sh -c 'env -i "$0" on; env -i "$0" on' "$bare/motorswitch"
	if command -v python3 >/dev/null; then
		check inside 255 "Tape drive not on <PLAY>." "${sim[@]}" --replay "$own/replay.capture" python3 -c \
			'import subprocess, sys
for _ in range(2):
    code = subprocess.run([sys.argv[1], "on"], env={}, close_fds=True).returncode
sys.exit(code)' "$bare/motorswitch"
	fi
	[ "$(sha256sum <"$own/replay.capture")" = "$before" ] || fail "a replay wrote into its capture"

	# Nothing in the run types into the user's terminal.
	if command -v python3 >/dev/null && command -v script >/dev/null; then
		local push='import fcntl, sys, termios
try:
    fcntl.ioctl(0, termios.TIOCSTI, b"x")
    print("typed")
except OSError as e:
    print("refused", e.errno)'
		out=$(script -qec "python3 -c '$push'" /dev/null </dev/null 2>&1) || true
		if [[ $out == *typed* ]]; then
			out=$(script -qec "$(printf '%q' "$bin/quillon-sim") python3 -c '$push'" /dev/null </dev/null 2>&1) || true
			[[ $out == *"refused 1"* ]] || fail "inside: TIOCSTI was not refused: $out"
		else
			echo "not checked here: TIOCSTI, which this kernel refuses to everyone"
		fi
	fi

	# An interactive shell keeps its job control.
	if command -v python3 >/dev/null; then
		out=$(timeout 60 python3 "$here/job_control.py" "$bin/quillon-sim" 2>&1) || true
		[ "$out" = "job control kept" ] || fail "inside: an interactive shell's job control: $out"
	fi

	# Nothing of a run outlives its runner, killed outright at any moment
	# of its start or later.
	local runner
	for _ in $(seq 20); do
		"${sim[@]}" sh -c "exec sleep 4242 0.$$" &
		runner=$!
		sleep "$(printf '0.%03d' $((RANDOM % 50)))"
		kill -KILL "$runner"
		wait "$runner" 2>/dev/null || true
	done
	none_left "sleep 4242 0\\.$$\$" "the run outlived its runner"
	# Whatever bwrap does, the runner ends and leaves nothing behind: a
	# bwrap whose child holds the runner's pipes, when the runner is
	# killed, and when bwrap ends first (as a setuid bwrap's parent does).
	mkdir "$own/fake"
	printf '#!/bin/sh\nsleep 4343 0.%s &\n[ "$QUILLON_FAKE_BWRAP" = exits ] && exit 1\nwait\n' $$ >"$own/fake/bwrap"
	chmod 755 "$own/fake/bwrap"
	in_place_of_bwrap "$own/fake/bwrap" "${sim[@]}" true &
	runner=$!
	sleep 0.3
	kill -KILL "$runner"
	wait "$runner" 2>/dev/null || true
	check inside 125 "quillon-sim: the run ended before its command did" in_place_of_bwrap "$own/fake/bwrap" \
		env QUILLON_FAKE_BWRAP=exits timeout 20 "${sim[@]}" true
	none_left "sleep 4343 0\\.$$\$" "bwrap's child outlived the runner"
	rm -rf "$own"

	# A capture inside a run would reach the real adapters, also from a
	# program that cleared its environment.
	check inside 125 "--capture inside a run" "${sim[@]}" env -i "$bin/quillon-sim" --capture "$work/x.capture" \
		"$bare/motorswitch" on

	# The simulated libraries outside a run: no adapter present.
	check outside 255 "Driver error." env -u QUILLON_SIM_RUN "$bin/motorswitch" on
	check outside 1 "the simulated adapters work only inside quillon-sim" "$bin/vireoboot"
	check outside 1 "the simulated adapters work only inside quillon-sim" env QUILLON_SIM_ACTIVE=1 "$bin/vireoboot"
	check outside 1 "initialization error, aborting" env LD_LIBRARY_PATH="$sim_folder" "$bare/vireoboot"

	# Where the kernel refuses namespaces, or bwrap is missing: refused in
	# one line, unless asked to run without.
	# A chroot, which gives no user namespace to a user, as on a build
	# daemon: refused, unless asked to run without.
	# shellcheck disable=SC2016
	local chrooted=(unshare -m sh -c 'mkdir -p "$0" && mount --rbind / "$0" &&
		exec chroot "$0" setpriv --reuid=65534 --regid=65534 --clear-groups "$@"' "$work/chroot")
	if [ "$(id -u)" = 0 ] && ! "${chrooted[@]}" test -x "$bin/quillon-sim" 2>/dev/null; then
		echo "not checked here: a chroot for a user, who cannot reach the build folder"
	elif [ "$(id -u)" = 0 ] && "${chrooted[@]}" true 2>/dev/null; then
		check inside 125 "cannot keep the run apart from the adapters" "${chrooted[@]}" "${sim[@]}" "$bare/motorswitch" on
		check inside 0 "* Turning tape motor on." "${chrooted[@]}" "${sim[@]}" --no-namespace "$bare/motorswitch" on
	elif [ "$(id -u)" = 0 ]; then
		echo "not checked here: a chroot for a user"
	fi
	check inside 125 "quillon-sim: cannot run bwrap ($bwrap), which keeps the run apart from the adapters" \
		in_place_of_bwrap /dev/null "${sim[@]}" "$bare/motorswitch" on
	# bwrap is never looked up on PATH, where a run could leave one.
	check inside 0 "* Turning tape motor on." env PATH="$work/bwrap-on-path:$PATH" "${sim[@]}" "$bare/motorswitch" on
}

# A bwrap on PATH, which the runner never runs.
mkdir -m 755 "$work/bwrap-on-path"
printf '#!/bin/sh\necho "a bwrap from PATH ran"\nexit 99\n' >"$work/bwrap-on-path/bwrap"
chmod 755 "$work/bwrap-on-path/bwrap"

# shellcheck disable=SC2090
export bin bwrap bare log open_nodes sim_folder work shared probe sanitized legacy here port abstract services_list="${services[*]}"
echo "== as $(id -un 2>/dev/null || id -u)"
cases

if $as_root && ! setpriv --reuid=65534 --regid=65534 --clear-groups unshare -U true 2>/dev/null; then
	# A chroot, say, where the kernel makes no user namespace.
	echo "not checked here: the runs of an unprivileged user, who gets no user namespace here"
elif $as_root && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$bin/quillon-sim"; then
	echo "not checked here: the runs of an unprivileged user, who cannot reach the build folder"
elif $as_root; then
	# A firmware script that root runs on the simulator from a home only
	# its owner can reach, and by its path from elsewhere, runs as it does
	# without quillon-sim; what it makes there is root's, as outside.
	home=$shared/alice
	mkdir -m 700 "$home"
	printf '#!/bin/sh\ntouch "$(dirname "$0")/made-by-root"\nexec "$@"\n' >"$home/update-firmware.sh"
	chmod 755 "$home/update-firmware.sh"
	chown -R 65534:65534 "$home"
	check inside 0 "* Turning tape motor on." sh -c 'cd "$0" && exec "$@"' "$home" "$bin/quillon-sim" \
		./update-firmware.sh "$bare/motorswitch" on
	check inside 0 "* Turning tape motor on." sh -c 'cd / && exec "$@"' sh "$bin/quillon-sim" \
		"$home/update-firmware.sh" "$bare/motorswitch" on
	[ "$(stat -c %u "$home/made-by-root" 2>&1)" = 0 ] || fail "what root's script made in a 0700 home: $(ls -ln "$home")"
	rm -rf "$home"
	# setuid programs gain nothing inside a run.
	cp /usr/bin/id "$work/setuid-id"
	chmod 4755 "$work/setuid-id"
	chmod 755 "$work"
	nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
	if [ "$("${nobody[@]}" "$work/setuid-id" -u)" = 0 ]; then
		check inside 0 "65534" "${nobody[@]}" "$bin/quillon-sim" "$work/setuid-id" -u
		[ "$("${nobody[@]}" "$bin/quillon-sim" "$work/setuid-id" -u)" = 65534 ] ||
			fail "a setuid program gained root inside a run"
	else
		echo "not checked here: setuid programs (the file system does not honour them)"
	fi
	if command -v sudo >/dev/null; then
		check inside 1 "" "${nobody[@]}" "$bin/quillon-sim" sudo -n true
	fi
	# A setuid bwrap (as some systems ship it) is refused: its root-owned
	# child would be out of the runner's reach.
	mkdir -m 755 "$work/setuid-bwrap"
	cp "$(command -v bwrap)" "$work/setuid-bwrap/bwrap"
	chmod 4755 "$work/setuid-bwrap/bwrap"
	check inside 125 "quillon-sim: cannot keep the run apart from the adapters: bwrap ($bwrap) is setuid" \
		in_place_of_bwrap "$work/setuid-bwrap/bwrap" "${nobody[@]}" "$bin/quillon-sim" true
	echo "== as nobody"
	cd /
	export -f cases check fail none_left in_place_of_bwrap
	# shellcheck disable=SC2016
	"${nobody[@]}" env failures=0 planted="${planted[*]}" bash -c '
		set -uo pipefail
		read -r -a planted <<<"$planted"
		read -r -a services <<<"$services_list"
		cases
		exit $((failures > 0))' || failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
	echo "$failures failed"
	exit 1
fi
echo "ok: every run inside quillon-sim stayed on the simulator"
