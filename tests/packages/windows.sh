#!/usr/bin/env bash
# Checks the Windows packages of a cross build under Wine:
#  - every .exe and .dll carries version information and each program is
#    under 100 KB;
#  - the .zip keeps the simulated DLLs in simulator\, where the programs do
#    not load them, and the programs run once they are copied into bin\;
#  - the installer, run silently, installs the simulated DLLs when no
#    platform DLL is on the system, and leaves them out when one is (a
#    stand-in in system32), so that the programs then call the platform's;
#  - the uninstaller removes what the installer put there.
# Needs Wine, with wine64 and wine32 (the installer is a 32-bit program).
# It runs in a Wine prefix of its own, made for the run and removed after
# it, with its wineserver.
#
# Usage: tests/packages/windows.sh PACKAGE_DIR MINGW_GCC
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cd "${1:?usage: windows.sh PACKAGE_DIR MINGW_GCC}" && pwd)
gcc=${2:?usage: windows.sh PACKAGE_DIR MINGW_GCC}
export WINEDEBUG=-all
work=$(mktemp -d)
prefix=$work/wine-prefix
# A Windows console program's output, with the CR of each CR LF removed.
run() { "$here/../../cmake/wine-run.sh" wine "$prefix" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
run cmd /c exit >/dev/null
drive_c=$prefix/drive_c
# Where Windows looks for a DLL of the packages' kind: 32-bit programs on
# 64-bit Windows see SysWOW64 as their system32.
system32=$drive_c/windows/system32
if [[ $gcc == i686-* ]] && [ -d "$drive_c/windows/syswow64" ]; then
	system32=$drive_c/windows/syswow64
fi
fail() { echo "windows: $*" >&2; exit 1; }

zip=$(ls "$packages"/quillon-tools-*.zip)
installer=$(ls "$packages"/quillon-tools-*.exe 2>/dev/null || true)

echo "== the .zip"
(cd "$work" && cmake -E tar xf "$zip")
top=$(find "$work" -maxdepth 1 -name 'quillon-tools-*' -type d)
for file in LICENSE.txt README.md bin/motorswitch.exe bin/vireoboot.exe simulator/quillon.dll simulator/quillon-vireo.dll; do
	[ -f "$top/$file" ] || fail "the .zip has no $file"
done
ls "$top/bin"/*.dll >/dev/null 2>&1 && fail "the .zip has DLLs beside the programs: $(ls "$top/bin")"
for file in "$top"/bin/*.exe "$top"/simulator/*.dll; do
	info=$(strings -el "$file")
	for field in FileVersion ProductVersion ProductName FileDescription LegalCopyright; do
		grep -qx "$field" <<<"$info" || fail "$(basename "$file") has no $field"
	done
	grep -qx '1\.0\.0' <<<"$info" || fail "$(basename "$file") does not carry the version 1.0.0"
done
for program in "$top"/bin/*.exe; do
	size=$(stat -c %s "$program")
	[ "$size" -lt 102400 ] || fail "$(basename "$program") is $size bytes"
done
# With no DLL to be found, one line says so.
status=0
out=$(run "$top/bin/motorswitch.exe" on) || status=$?
[ "$status" = 255 ] && [[ "$out" == *"motorswitch: cannot load quillon.dll: "* ]] ||
	fail "motorswitch.exe with no quillon.dll ($status): $out"
status=0
out=$(run "$top/bin/vireoboot.exe") || status=$?
[ "$status" = 1 ] && [[ "$out" == "vireoboot: cannot load quillon-vireo.dll: "* ]] ||
	fail "vireoboot.exe with no quillon-vireo.dll ($status): $out"
# The platform's DLLs reached through PATH, started from the folder of the
# simulated ones: those in the current folder are never loaded.
mkdir -p "$drive_c/platform"
for lib in quillon quillon-vireo; do
	"$gcc" -shared -O2 -DQUILLON_BUILD -DQUILLON_VIREO_BUILD -I"$here/../../include" \
		-o "$drive_c/platform/$lib.dll" "$here/platform/standin_$(tr - _ <<<"$lib").c"
done
rm -f "$drive_c/platform.log"
(cd "$top/simulator" && PLATFORM_STANDIN_LOG='C:\platform.log' WINEPATH='C:\platform' QUILLON_SIM=no-play \
	QUILLON_VIREO_SIM=no-adapter run ../bin/motorswitch.exe on >/dev/null &&
	PLATFORM_STANDIN_LOG='C:\platform.log' WINEPATH='C:\platform' QUILLON_VIREO_SIM=no-adapter \
	run ../bin/vireoboot.exe >/dev/null) || fail "the programs failed with the platform's DLLs on PATH"
grep -q 'platform quill_tap_motor_on' "$drive_c/platform.log" &&
	grep -q 'platform vireo_plugin_control_msg' "$drive_c/platform.log" ||
	fail "the programs did not call the platform's DLLs on PATH: $(cat "$drive_c/platform.log")"
rm -rf "$drive_c/platform" "$drive_c/platform.log"
echo "ok: the DLLs in the current folder are never loaded; those on PATH are"
cp "$top"/simulator/*.dll "$top/bin/"
out=$(run "$top/bin/motorswitch.exe" on) || fail "motorswitch.exe with the simulated DLL: $out"
[[ "$out" == *"* Turning tape motor on."* ]] || fail "motorswitch.exe printed: $out"
run "$top/bin/vireoboot.exe" >/dev/null || fail "vireoboot.exe with the simulated DLL failed"
echo "ok: the .zip"

if [ -z "$installer" ]; then
	echo "no installer was made: not checked"
	exit 0
fi

echo "== the installer, with no platform DLL on the system"
run "$installer" /S '/D=C:\quillon-test-sim' >/dev/null
bin=$drive_c/quillon-test-sim/bin
for file in motorswitch.exe vireoboot.exe quillon.dll quillon-vireo.dll; do
	[ -f "$bin/$file" ] || fail "the installer did not install $file"
done
out=$(run "$bin/motorswitch.exe" on) || fail "installed motorswitch.exe: $out"
run "$bin/vireoboot.exe" >/dev/null || fail "installed vireoboot.exe failed"
run "$drive_c/quillon-test-sim/Uninstall.exe" /S '_?=C:\quillon-test-sim' >/dev/null
for file in motorswitch.exe vireoboot.exe quillon.dll quillon-vireo.dll; do
	[ ! -e "$bin/$file" ] || fail "the uninstaller left $file"
done
echo "ok: the simulated DLLs are installed by default, and uninstalled"

echo "== the installer, with the platform's DLLs in system32"
for lib in quillon quillon-vireo; do
	"$gcc" -shared -O2 -DQUILLON_BUILD -DQUILLON_VIREO_BUILD -I"$here/../../include" \
		-o "$system32/$lib.dll" "$here/platform/standin_$(tr - _ <<<"$lib").c"
done
run "$installer" /S '/D=C:\quillon-test-platform' >/dev/null
bin=$drive_c/quillon-test-platform/bin
[ -f "$bin/motorswitch.exe" ] || fail "the installer did not install motorswitch.exe"
for file in quillon.dll quillon-vireo.dll; do
	[ ! -e "$bin/$file" ] || fail "the installer put the simulated $file beside the platform's"
done
rm -f "$drive_c/platform.log"
PLATFORM_STANDIN_LOG='C:\platform.log' QUILLON_SIM=no-play run "$bin/motorswitch.exe" on >/dev/null ||
	fail "installed motorswitch.exe failed on the platform's DLL"
grep -q 'platform quill_tap_motor_on' "$drive_c/platform.log" || fail "motorswitch.exe did not call the platform's DLL"
echo "ok: with the platform's DLLs, the simulated ones are left out"
run "$drive_c/quillon-test-platform/Uninstall.exe" /S '_?=C:\quillon-test-platform' >/dev/null
[ ! -e "$bin/motorswitch.exe" ] || fail "the uninstaller left motorswitch.exe"
