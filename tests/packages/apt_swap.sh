#!/usr/bin/env bash
# Installs the .debs with apt the way users do, beside stand-ins for the
# platform's own libquillon1 and libquillon-vireo1, and checks that
#  1. quillon-tools with the platform's packages runs on the platform's
#     libraries (a simulator setting has no effect);
#  2. the simulated packages replace the platform's, and the tools then run
#     on the simulated adapters;
#  3. the platform's packages replace the simulated ones again;
#  4. the -dev package builds a program that runs on the installed library;
#  5. apt-get purge leaves nothing behind.
# It runs in a throwaway chroot (in_chroot.sh), never on the machine that
# starts it. Needs root and mmdebstrap.
#
# Usage: tests/packages/apt_swap.sh PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cd "${1:?usage: apt_swap.sh PACKAGE_DIR}" && pwd)
if [ ! -e /etc/quillon-throwaway-chroot ]; then
	echo "== in a throwaway chroot"
	exec "$here/in_chroot.sh" --include cmake,make,gcc,libc6-dev,pkg-config,dpkg-dev \
		--copy "$here/.." /src/tests --copy "$here/../../include" /src/include --copy "$packages" /packages \
		-- /src/tests/packages/apt_swap.sh /packages
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive PLATFORM_STANDIN_LOG=$work/platform.log
apt_install() { apt-get install -y -q --no-install-recommends "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }; }
fail() { echo "apt_swap: $*" >&2; exit 1; }
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }

if dpkg-query -W 'quillon-tools' 'libquillon*' >/dev/null 2>&1; then
	fail "quillon packages are installed on this machine already"
fi
"$here/platform/build_debs.sh" "$work/platform"
platform=("$work"/platform/libquillon1_*.deb "$work"/platform/libquillon-vireo1_*.deb)
simulated=("$packages"/libquillon1-sim_*.deb "$packages"/libquillon-vireo1-sim_*.deb)

on_platform() {
	rm -f "$PLATFORM_STANDIN_LOG"
	QUILLON_SIM=no-play QUILLON_VIREO_SIM=no-adapter motorswitch on >"$work/out" || fail "motorswitch on failed on the platform's library: $(cat "$work/out")"
	QUILLON_VIREO_SIM=no-adapter vireoboot 2>"$work/err" || fail "vireoboot failed on the platform's library: $(cat "$work/err")"
	grep -qx 'platform quill_tap_motor_on' "$PLATFORM_STANDIN_LOG" || fail "motorswitch did not call the platform's libquillon"
	grep -qx 'platform vireo_plugin_control_msg' "$PLATFORM_STANDIN_LOG" || fail "vireoboot did not call the platform's libquillon-vireo"
	installed libquillon1-sim && fail "libquillon1-sim is still installed beside libquillon1"
	installed libquillon-vireo1-sim && fail "libquillon-vireo1-sim is still installed beside libquillon-vireo1"
	echo "ok: the tools run on the platform's libraries"
}

on_simulator() {
	rm -f "$PLATFORM_STANDIN_LOG" "$work/record"
	status=0
	QUILLON_SIM=no-play QUILLON_SIM_RECORD=$work/record motorswitch on >"$work/out" || status=$?
	[ "$status" -eq 255 ] && grep -q 'Tape drive not on <PLAY>.' "$work/out" || fail "motorswitch did not run on the simulated adapter ($status): $(cat "$work/out")"
	grep -q '^quill_tap_motor_on(handle, &status) = 1, status 251$' "$work/record" || fail "no call record from the simulated library"
	QUILLON_VIREO_SIM=no-adapter vireoboot 2>"$work/err" && fail "vireoboot did not run on the simulated adapter"
	[ ! -e "$PLATFORM_STANDIN_LOG" ] || fail "the platform's library was called: $(cat "$PLATFORM_STANDIN_LOG")"
	installed libquillon1 && fail "libquillon1 is still installed beside libquillon1-sim"
	installed libquillon-vireo1 && fail "libquillon-vireo1 is still installed beside libquillon-vireo1-sim"
	echo "ok: the tools run on the simulated libraries"
}

echo "== quillon-tools with the platform's libraries"
apt_install "$packages"/quillon-tools_*.deb "${platform[@]}"
on_platform

echo "== the simulated libraries replace the platform's"
apt_install "${simulated[@]}"
on_simulator

echo "== the platform's libraries replace the simulated ones"
apt_install "${platform[@]}"
on_platform

echo "== the -dev package, with the platform's libraries and with the simulated ones"
apt_install "$packages"/libquillon-dev_*.deb
for kind in platform simulated; do
	[ $kind = simulated ] && apt_install "${simulated[@]}"
	rm -rf "$work/consumer"
	cmake -S "$here/../install/consumer" -B "$work/consumer" >/dev/null
	cmake --build "$work/consumer" >/dev/null
	rm -f "$PLATFORM_STANDIN_LOG"
	"$work/consumer/consumer" | grep -qx 'consumer: ok' || fail "the consumer built with libquillon-dev failed on the $kind libraries"
	if [ $kind = platform ]; then
		grep -q 'platform quill_tap_get_ver' "$PLATFORM_STANDIN_LOG" || fail "the consumer did not call the platform's library"
	else
		[ ! -e "$PLATFORM_STANDIN_LOG" ] || fail "the consumer called the platform's library with the simulated one installed"
	fi
	pkg-config --exists quillon quillon-vireo || fail "pkg-config does not find quillon and quillon-vireo"
done
echo "ok: libquillon-dev builds programs that run on either kind"

echo "== apt-get purge leaves nothing behind"
files=$(dpkg-query -L quillon-tools libquillon-dev libquillon1-sim libquillon-vireo1-sim | grep -v '^/usr\(/share\(/doc\|/man\(/man1\)\?\|/lintian\(/overrides\)\?\)\?\|/lib\(/[^/]*\(/cmake\|/pkgconfig\)\?\)\?\|/bin\|/include\)\?$' || true)
apt-get purge -y -q quillon-tools libquillon-dev libquillon1-sim libquillon-vireo1-sim >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
left=$(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' 'quillon-tools' 'libquillon*' 2>/dev/null | grep -v ' un' || true)
[ -z "$left" ] || fail "packages left after the purge: $left"
for file in $files; do
	[ ! -e "$file" ] && [ ! -L "$file" ] || fail "left after the purge: $file"
done
ldconfig -p | grep -q quillon && fail "the library cache still lists a quillon library"
echo "ok: nothing left"
