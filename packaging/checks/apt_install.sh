#!/usr/bin/env bash
# Installs the .debs with apt the way users do, beside stand-ins for the
# platform's own libquillon1 and libquillon-vireo1, and checks that
#  1. the README's install lines, as they stand there, install quillon-tools
#     with the platform's packages (from a package source, as the README
#     has it), and then quillon-sim beside them, and the bare programs call
#     the platform's libraries (a simulator setting has no effect on them);
#  2. through quillon-sim the tools, and a script that calls both, run on
#     the simulated adapters, for root and for a user, and a scenario
#     gives its documented output and status;
#  3. quillon-sim --capture runs the tools on the platform's libraries with
#     the output and status of a bare run, and --replay gives them again
#     without calling the platform's libraries;
#  4. cmake --install into /usr/local, then ldconfig, leaves the platform's
#     libraries in charge;
#  5. quillon-sim-dev builds a program that runs on the platform's library,
#     and through quillon-sim on the simulated one;
#  6. with FOREIGN_DIR, the packages of another architecture built there,
#     quillon-sim-libs, its -dbgsym and quillon-sim-dev of both
#     architectures install side by side (Multi-Arch: same);
#  7. with the platform's packages removed, quillon-tools stays installed
#     beside quillon-sim, and the bare programs say in one line that they
#     cannot load them, captured or not;
#  8. the README's purge line removes every package, and the library
#     cache lists none of them (piuparts.sh checks that a purge leaves no
#     file behind);
#  9. without the platform's package source, the README's install lines as
#     they stand (recommends included): the first fails as the README
#     says, the second installs, and so does quillon-tools alone.
# It runs in a throwaway chroot (in_chroot.sh), never on the machine that
# starts it. Needs root and mmdebstrap.
#
# Usage: packaging/checks/apt_install.sh PACKAGE_DIR [FOREIGN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cd "${1:?usage: apt_install.sh PACKAGE_DIR [FOREIGN_DIR]}" && pwd)
foreign=""
if [ -n "${2:-}" ]; then
	foreign=$(cd "$2" && pwd)
fi
if [ ! -e /etc/quillon-throwaway-chroot ]; then
	echo "== in a throwaway chroot"
	copies=(--copy-tree /src --copy "$packages" /packages)
	inside=(/src/packaging/checks/apt_install.sh /packages)
	if [ -n "$foreign" ]; then
		copies+=(--copy "$foreign" /foreign)
		inside+=(/foreign)
	fi
	"$here/in_chroot.sh" --include cmake,make,gcc,g++,libc6-dev,libseccomp-dev,pkg-config,dpkg-dev \
		"${copies[@]}" -- "${inside[@]}"
	exit
fi
work=$(mktemp -d)
# The stand-ins' package source goes with the check: a chroot that runs
# further checks (.ci/fresh-machine) must not keep it.
source_list=/etc/apt/sources.list.d/quillon-platform-standins.list
trap 'rm -rf "$work" "$source_list"' EXIT
export DEBIAN_FRONTEND=noninteractive PLATFORM_STANDIN_LOG=$work/platform.log
apt_install() { apt-get install -y -q --no-install-recommends "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }; }
fail() { echo "apt_install: $*" >&2; exit 1; }
installed() {
	local status
	status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) || return 1
	[[ $status == ii* ]]
}

"$here/../../tests/standins/build_debs.sh" "$work/platform"

# The bare programs: the platform's libraries, whatever the settings say.
on_platform() {
	rm -f "$PLATFORM_STANDIN_LOG"
	QUILLON_SIM=no-play QUILLON_VIREO_SIM=no-adapter motorswitch on >"$work/out" || fail "motorswitch on failed on the platform's library: $(cat "$work/out")"
	QUILLON_VIREO_SIM=no-adapter vireoboot 2>"$work/err" || fail "vireoboot failed on the platform's library: $(cat "$work/err")"
	grep -qx 'platform quill_tap_motor_on' "$PLATFORM_STANDIN_LOG" || fail "motorswitch did not call the platform's libquillon"
	grep -qx 'platform vireo_plugin_control_msg' "$PLATFORM_STANDIN_LOG" || fail "vireoboot did not call the platform's libquillon-vireo"
}

# The platform's package source, which the README has the user add first:
# here a local one that holds the stand-ins.
(cd "$work/platform" && dpkg-scanpackages . /dev/null >Packages 2>/dev/null)
echo "deb [trusted=yes] file:$work/platform ./" >"$source_list"
apt-get update -q -o Dir::Etc::sourcelist="$source_list" -o Dir::Etc::sourceparts=- \
	-o APT::Get::List-Cleanup=0 >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the platform's package source"; }

echo "== the README's install lines: quillon-tools beside the platform's libraries, then quillon-sim"
# As they stand there (without sudo), in the folder of the .debs, for
# this machine's architecture.
readme=$(cat /src/README.md)
mapfile -t install_lines < <(sed -n 's/^    sudo apt install //p' <<<"$readme")
[ ${#install_lines[@]} = 2 ] || fail "the README has ${#install_lines[@]} install lines, not 2"
arch=$(dpkg --print-architecture)
for line in "${install_lines[@]}"; do
	(cd "$packages" && eval "apt install -y -q --no-install-recommends ${line//_amd64.deb/_$arch.deb}") \
		>"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the README's line failed: apt install $line"; }
	on_platform
done
for package in quillon-tools libquillon1 libquillon-vireo1 quillon-sim quillon-sim-libs; do
	installed "$package" || fail "$package is not installed after the README's install lines"
done
echo "ok: the bare programs run on the platform's libraries, with and without quillon-sim beside them"

echo "== through quillon-sim"
rm -f "$PLATFORM_STANDIN_LOG" "$work/record"
quillon-sim motorswitch on >"$work/out" || fail "quillon-sim motorswitch on: $(cat "$work/out")"
grep -qx '\* Turning tape motor on\.' "$work/out" || fail "quillon-sim motorswitch on printed: $(cat "$work/out")"
quillon-sim vireoboot 2>"$work/err" || fail "quillon-sim vireoboot: $(cat "$work/err")"
grep -qx 'Success. vireo now in bootloader mode.' "$work/err" || fail "quillon-sim vireoboot printed: $(cat "$work/err")"
status=0
QUILLON_SIM=no-play QUILLON_SIM_RECORD=$work/record quillon-sim motorswitch on >"$work/out" || status=$?
[ "$status" -eq 255 ] && grep -qx 'Returned error \[motor_on\]: Tape drive not on <PLAY>.' "$work/out" ||
	fail "the no-play scenario through quillon-sim ($status): $(cat "$work/out")"
grep -qx 'quill_tap_motor_on(handle, &status) = 1, status 251' "$work/record" || fail "no call record from the simulated library"
cat >"$work/script.sh" <<'SCRIPT'
#!/bin/sh
motorswitch on && motorswitch off && vireoboot
SCRIPT
chmod +x "$work/script.sh"
QUILLON_SIM_RECORD=$work/script.calls QUILLON_VIREO_SIM_RECORD=$work/script.calls quillon-sim "$work/script.sh" >/dev/null 2>&1 ||
	fail "a script through quillon-sim failed"
[ "$(grep -c '^quill_driver_close' "$work/script.calls")" = 2 ] && grep -q '^vireo_plugin_control_msg' "$work/script.calls" ||
	fail "the script's tools did not all run on the simulators: $(cat "$work/script.calls")"
[ ! -e "$PLATFORM_STANDIN_LOG" ] || fail "the platform's library was called through quillon-sim: $(cat "$PLATFORM_STANDIN_LOG")"
status=0
quillon-sim no-such-command 2>"$work/err" || status=$?
[ "$status" = 127 ] || fail "quillon-sim with a missing command exited $status"
on_platform
# A user's run, which has a user namespace of its own where root's has none.
# Its platform log lies where it could write one.
chmod 711 "$work"
mkdir -m 1777 "$work/user"
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent PLATFORM_STANDIN_LOG="$work/user/platform.log")
"${as_user[@]}" quillon-sim motorswitch on >"$work/out" 2>&1 && grep -qx '\* Turning tape motor on\.' "$work/out" ||
	fail "quillon-sim motorswitch on as a user: $(cat "$work/out")"
"${as_user[@]}" quillon-sim vireoboot >"$work/out" 2>&1 && grep -qx 'Success. vireo now in bootloader mode.' "$work/out" ||
	fail "quillon-sim vireoboot as a user: $(cat "$work/out")"
[ ! -e "$work/user/platform.log" ] || fail "the platform's library was called through a user's quillon-sim: $(cat "$work/user/platform.log")"
echo "ok: quillon-sim runs commands and scripts on the simulators, and only those, for root and for a user"

echo "== capture and replay"
# Each run's output, standard error and status, in one file.
run_of() { # NAME COMMAND...
	local status=0
	"${@:2}" >"$work/$1.out" 2>"$work/$1.err" || status=$?
	echo "status $status" >>"$work/$1.out"
}
for answers in "" "motor_on=1:251" "get_ver=1:-102" "motor_off=1:none" "control=-7" "init=-1"; do
	for tool in "motorswitch on" "motorswitch off" vireoboot; do
		export PLATFORM_STANDIN_ANSWERS=$answers
		# shellcheck disable=SC2086
		run_of bare $tool
		rm -f "$PLATFORM_STANDIN_LOG"
		# shellcheck disable=SC2086
		run_of captured quillon-sim --capture "$work/run.capture" $tool
		[ -s "$PLATFORM_STANDIN_LOG" ] || fail "$tool captured ($answers) did not reach the platform's library"
		rm -f "$PLATFORM_STANDIN_LOG"
		# shellcheck disable=SC2086
		run_of replayed quillon-sim --replay "$work/run.capture" $tool
		[ ! -e "$PLATFORM_STANDIN_LOG" ] || fail "$tool replayed ($answers) called the platform's library"
		for how in captured replayed; do
			cmp -s "$work/bare.out" "$work/$how.out" && cmp -s "$work/bare.err" "$work/$how.err" ||
				fail "$tool $how ($answers) is not the bare run: $(cat "$work/$how.out" "$work/$how.err")"
		done
	done
done
unset PLATFORM_STANDIN_ANSWERS
echo "ok: a captured run is the bare run, and its replay gives it again on the simulators"

echo "== cmake --install into /usr/local, then ldconfig"
cmake -S /src -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
cmake --install "$work/build" --prefix /usr/local >/dev/null
ldconfig
rm -f "$PLATFORM_STANDIN_LOG"
QUILLON_SIM=no-play /usr/local/bin/motorswitch on >/dev/null || fail "/usr/local/bin/motorswitch failed on the platform's library"
grep -qx 'platform quill_tap_motor_on' "$PLATFORM_STANDIN_LOG" || fail "/usr/local/bin/motorswitch did not call the platform's library"
/usr/local/bin/quillon-sim /usr/local/bin/motorswitch on >/dev/null || fail "/usr/local/bin/quillon-sim failed"
xargs rm -f <"$work/build/install_manifest.txt"
ldconfig
echo "ok: the platform's libraries stay in charge"

echo "== the development package"
apt_install "$packages"/quillon-sim-dev_*.deb
cmake -S /src/tests/install/consumer -B "$work/consumer" >/dev/null
cmake --build "$work/consumer" >/dev/null
rm -f "$PLATFORM_STANDIN_LOG"
[ "$("$work/consumer/consumer")" = "consumer: ok" ] || fail "the consumer failed on the platform's libraries"
grep -q 'platform quill_tap_get_ver' "$PLATFORM_STANDIN_LOG" || fail "the consumer did not call the platform's library"
rm -f "$PLATFORM_STANDIN_LOG"
[ "$(quillon-sim "$work/consumer/consumer")" = "consumer: ok" ] || fail "the consumer failed through quillon-sim"
[ ! -e "$PLATFORM_STANDIN_LOG" ] || fail "the consumer called the platform's library through quillon-sim"
pkg-config --exists quillon-sim quillon-sim-vireo || fail "pkg-config does not find quillon-sim and quillon-sim-vireo"
echo "ok: quillon-sim-dev builds programs that run on either"

if [ -n "$foreign" ]; then
	arch=$(dpkg-deb -f "$(ls "$foreign"/quillon-sim-libs_*.deb)" Architecture)
	echo "== quillon-sim-libs and quillon-sim-dev for $arch beside those for $(dpkg --print-architecture)"
	dpkg --add-architecture "$arch"
	apt-get update -q >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
	apt_install "$packages"/quillon-sim-libs-dbgsym_*.deb "$foreign"/quillon-sim-libs_*.deb \
		"$foreign"/quillon-sim-libs-dbgsym_*.deb "$foreign"/quillon-sim-dev_*.deb
	for package in quillon-sim-libs quillon-sim-libs-dbgsym quillon-sim-dev; do
		installed "$package:$arch" && installed "$package:$(dpkg --print-architecture)" ||
			fail "$package is not installed for both architectures"
	done
	foreign_lib=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH -a "$arch" 2>/dev/null)
	[ -e "$foreign_lib/quillon-sim/libquillon.so.1" ] || fail "no simulated library for $arch"
	# A platform's library of that architecture (played by a copy of the
	# simulated one with a byte more) is covered by its simulated one
	# inside a run, and only there.
	cp "$foreign_lib/quillon-sim/libquillon.so.1" "$foreign_lib/libquillon.so.1"
	printf 'x' >>"$foreign_lib/libquillon.so.1"
	quillon-sim cmp -s "$foreign_lib/libquillon.so.1" "$foreign_lib/quillon-sim/libquillon.so.1" ||
		fail "inside a run, the $arch platform's library is not the simulated one"
	! cmp -s "$foreign_lib/libquillon.so.1" "$foreign_lib/quillon-sim/libquillon.so.1" ||
		fail "outside a run, the $arch platform's library is the simulated one"
	rm "$foreign_lib/libquillon.so.1"
	[ "$("$work/consumer/consumer")" = "consumer: ok" ] || fail "the consumer failed beside the $arch packages"
	apt-get purge -y -q "quillon-sim-libs:$arch" "quillon-sim-libs-dbgsym:$arch" "quillon-sim-dev:$arch" \
		quillon-sim-libs-dbgsym >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
	installed quillon-sim-dev || fail "purging the $arch packages removed the native ones"
	echo "ok: both architectures side by side"
fi

echo "== quillon-tools with quillon-sim alone"
apt-get remove -y -q libquillon1 libquillon-vireo1 >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
installed quillon-tools || fail "removing the platform's packages removed quillon-tools"
status=0
motorswitch on >"$work/out" 2>&1 || status=$?
[ "$status" = 255 ] && grep -qx 'motorswitch: cannot load libquillon.so.1: cannot open shared object file: No such file or directory' "$work/out" ||
	fail "bare motorswitch without the platform's library ($status): $(cat "$work/out")"
status=0
vireoboot >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -qx 'vireoboot: cannot load libquillon-vireo.so.1: cannot open shared object file: No such file or directory' "$work/out" ||
	fail "bare vireoboot without the platform's library ($status): $(cat "$work/out")"
quillon-sim motorswitch on >/dev/null || fail "quillon-sim motorswitch on without the platform's library"
status=0
quillon-sim --capture "$work/none.capture" motorswitch on >"$work/out" 2>&1 || status=$?
[ "$status" = 255 ] && grep -q 'cannot load libquillon.so.1' "$work/out" || fail "a capture without the platform's library ($status): $(cat "$work/out")"
echo "ok: the bare programs need the platform's libraries and say so in one line, also captured; quillon-sim does not"

echo "== the README's purge line removes every package"
# The README's own purge line, as it stands there (without sudo), then the
# platform's stand-ins.
purge_line=$(sed -n 's/^    sudo apt purge //p' /src/README.md)
[ -n "$purge_line" ] || fail "no purge line in the README"
readme_purge() { eval "apt purge -y -q $purge_line" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the README's purge line failed"; }; }
readme_purge
dpkg --purge libquillon1 libquillon-vireo1 >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
left=$(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' 'quillon-*' 'libquillon*' 2>/dev/null | grep -v ' un' || true)
[ -z "$left" ] || fail "packages left after the purge: $left"
# The cache lists what was there when it was last made: the platform's
# packages made it last while the development links were installed.
ldconfig
cached=$(ldconfig -p | grep quillon || true)
[ -z "$cached" ] || fail "the library cache still lists: $cached"
echo "ok: no package left, nothing in the library cache"

echo "== without the platform's package source: the README's install lines as they stand, recommends and all"
# Recommends as apt takes them by default (the chroot's own setting leaves
# them out); this machine's architecture.
recommends=(-o APT::Install-Recommends=true)
arch=$(dpkg --print-architecture)
rm -f "$source_list"
find /var/lib/apt/lists -name "*$(basename "$work")_platform_*" -delete
(cd "$packages" && eval "apt install -y -q \"\${recommends[@]}\" ${install_lines[0]//_amd64.deb/_$arch.deb}") >"$work/apt.log" 2>&1 &&
	fail "the README's first line installed without the platform's package source"
grep -q "Package 'libquillon1' has no installation candidate" "$work/apt.log" ||
	fail "the README's first line failed otherwise than it says: $(cat "$work/apt.log")"
(cd "$packages" && eval "apt install -y -q \"\${recommends[@]}\" ${install_lines[1]//_amd64.deb/_$arch.deb}") >"$work/apt.log" 2>&1 ||
	{ cat "$work/apt.log"; fail "the README's second line failed without the platform's package source"; }
installed quillon-tools && installed quillon-sim || fail "the README's second line did not install quillon-tools and quillon-sim"
! installed libquillon1 || fail "libquillon1 came from nowhere"
quillon-sim motorswitch on >"$work/out" || fail "quillon-sim motorswitch on: $(cat "$work/out")"
readme_purge
# quillon-tools alone, whose recommends no source here has, installs too.
(cd "$packages" && apt install -y -q "${recommends[@]}" ./quillon-tools_*_"$arch".deb) >"$work/apt.log" 2>&1 ||
	{ cat "$work/apt.log"; fail "quillon-tools alone did not install without the platform's package source"; }
readme_purge
echo "ok: without it, the tools install, with quillon-sim or alone, and the README's first line says why it cannot"
