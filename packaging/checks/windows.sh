#!/usr/bin/env bash
# Checks the Windows packages of a cross build under Wine:
#  - every .exe and .dll carries version information, every .exe an
#    application manifest (Windows 7 to 11, long paths), and each program
#    is under 100 KB;
#  - the .zip and the installed tree keep the simulated DLLs in
#    simulator\; the programs in bin\ never load an adapter DLL from the
#    current folder (not even when started from simulator\), find the
#    platform's on PATH and in system32, and say so in one line when there
#    is none;
#  - bin\quillon-sim.exe runs the tools on the simulated DLLs, with the
#    command's exit status, from the .zip and from the installed tree, with
#    and without the platform's DLLs: by name, by full path, and from batch
#    files that call them by name, by path and from bin\ as the current
#    folder;
#  - the call record takes long paths, refuses a FIFO and holds whole
#    lines only on a full volume;
#  - Ctrl-C in the middle of a request ends the programs with Windows'
#    status for an interrupt, also in a captured run;
#  - quillon-sim --capture runs the installed tools on the platform's DLLs
#    in system32 with the output and status of a bare run, and --replay
#    gives them again without calling the platform's DLLs;
#  - the installer's entry in Apps & Features is in the registry view of its
#    architecture, with InstallLocation, EstimatedSize and
#    QuietUninstallString; its command prompt starts in the user's folder;
#    the same version installs again over itself, an older one is refused
#    in a silent install;
#  - with OLD_DIR, the installer of the previous layout (old_release.sh):
#    the new installer over it removes it whole (no DLL left beside the
#    programs, one entry in Apps & Features, its Start-menu folder gone);
#  - the uninstaller removes what the installer put there, and its keys;
#  - with SIGNED_BY=CERTIFICATE (PEM), a signed release: every program and
#    DLL of the .zip, the installer and the uninstaller it installs carry
#    a signature that the certificate verifies.
# Needs Wine, with wine64 and wine32 (the installer is a 32-bit program).
# It runs in a Wine prefix of its own, made for the run and removed after
# it, with its wineserver.
#
# Usage: packaging/checks/windows.sh PACKAGE_DIR MINGW_GCC [OLD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cd "${1:?usage: windows.sh PACKAGE_DIR MINGW_GCC}" && pwd)
gcc=${2:?usage: windows.sh PACKAGE_DIR MINGW_GCC [OLD_DIR]}
old=""
if [ -n "${3:-}" ]; then
	old=$(cd "$3" && pwd)
fi
signed_by=${SIGNED_BY:-}
export WINEDEBUG=-all
work=$(mktemp -d)
prefix=$work/wine-prefix
# A Windows console program's output, with the CR of each CR LF removed.
run() { "$here/../../cmake/wine-run.sh" wine "$prefix" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# Nothing is written into the home folder's data, settings and caches,
# where Wine would put menu entries, file associations and a prefix of its
# own (checked at the end).
touch "$work/start"
home_untouched() {
	local folder written=""
	for folder in "$HOME/.local" "$HOME/.config" "$HOME/.cache" "$HOME/.wine"; do
		[ -d "$folder" ] && written+=$(find "$folder" -newer "$work/start" ! -type d 2>/dev/null || true)
	done
	[ -z "$written" ] || fail "files written into the home folder: $written"
}
run cmd /c exit >/dev/null
drive_c=$prefix/drive_c
# Where Windows looks for a DLL of the packages' kind: 32-bit programs on
# 64-bit Windows see SysWOW64 as their system32.
system32=$drive_c/windows/system32
if [[ $gcc == i686-* ]] && [ -d "$drive_c/windows/syswow64" ]; then
	system32=$drive_c/windows/syswow64
fi
fail() { echo "windows: $*" >&2; exit 1; }
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
# Builds the stand-ins for the platform's DLLs into a folder.
platform_dlls() { # FOLDER
	local lib
	for lib in quillon quillon-vireo; do
		"$gcc" -shared -O2 -DQUILLON_BUILD -DQUILLON_VIREO_BUILD -I"$here/../../include" \
			-o "$1/$lib.dll" "$here/../../tests/standins/standin_$(tr - _ <<<"$lib").c"
	done
}

zip=$(ls "$packages"/quillon-tools-*.zip)
# The version the packages carry, from the name: quillon-tools-VERSION-Windows-CPU.zip.
version=$(basename "$zip" | sed -n 's/^quillon-tools-\(.*\)-Windows-[^-]*\.zip$/\1/p')
[ -n "$version" ] || fail "no version in the name $(basename "$zip")"
installer=$(ls "$packages"/quillon-tools-*.exe 2>/dev/null || true)

# The runner from a tree (the .zip's or the installed one): the tools, a
# batch file that calls both and a failure's status on the simulators.
check_runner() { # TOP
	local top=$1 out status
	out=$(run "$top/bin/quillon-sim.exe" motorswitch on) || fail "quillon-sim motorswitch on: $out"
	[[ "$out" == *"* Turning tape motor on."* ]] || fail "quillon-sim motorswitch on printed: $out"
	run "$top/bin/quillon-sim.exe" vireoboot >/dev/null || fail "quillon-sim vireoboot failed"
	status=0
	out=$(QUILLON_SIM=no-play run "$top/bin/quillon-sim.exe" motorswitch on) || status=$?
	[ "$status" = 255 ] && [[ "$out" == *"Tape drive not on <PLAY>."* ]] ||
		fail "QUILLON_SIM=no-play quillon-sim motorswitch on ($status): $out"
	# Both tools, however they are started inside the runner, run on the
	# simulated DLLs: the record holds their calls.
	local bin start
	bin=$(windows_path "$top/bin")
	printf '@motorswitch on\r\n@if errorlevel 1 exit /b 1\r\n@vireoboot\r\n' >"$work/by-name.bat"
	printf '@"%s\\motorswitch.exe" on\r\n@if errorlevel 1 exit /b 1\r\n@"%s\\vireoboot.exe"\r\n' \
		"$bin" "$bin" >"$work/by-path.bat"
	printf '@cd /d "%s"\r\n@motorswitch on\r\n@if errorlevel 1 exit /b 1\r\n@vireoboot\r\n' "$bin" >"$work/from-bin.bat"
	for start in "$(windows_path "$work/by-name.bat")" "$(windows_path "$work/by-path.bat")" \
		"$(windows_path "$work/from-bin.bat")" "$bin\\motorswitch.exe on" "$bin\\vireoboot.exe"; do
		rm -f "$drive_c/both.calls"
		# shellcheck disable=SC2086
		out=$(QUILLON_SIM_RECORD='C:\both.calls' QUILLON_VIREO_SIM_RECORD='C:\both.calls' \
			run "$top/bin/quillon-sim.exe" $start) || fail "quillon-sim $start: $out"
		grep -q '^quill_tap_motor_on\|^vireo_plugin_control_msg' "$drive_c/both.calls" ||
			fail "quillon-sim $start did not run on the simulators: $(cat "$drive_c/both.calls" 2>/dev/null)"
	done
	# Settings longer than Windows keeps (32,767 characters), which only
	# a Unix parent can hand over, are refused, never taken as unset.
	local long
	long="refused,$(printf '%32760s' '' | tr ' ' ',')"
	status=0
	out=$(QUILLON_VIREO_SIM=$long run "$top/bin/quillon-sim.exe" vireoboot) || status=$?
	[ "$status" = 1 ] && [[ "$out" == "quillon-vireo: QUILLON_VIREO_SIM: cannot be read whole (32,768 characters or more)"$'\n'"initialization error, aborting" ]] ||
		fail "a setting of ${#long} characters ($status): $out"
	status=0
	out=$(QUILLON_SIM_RECORD="C:\\${long//,/x}" run "$top/bin/quillon-sim.exe" motorswitch on) || status=$?
	[ "$status" = 255 ] && [[ "$out" == *"quillon: QUILLON_SIM_RECORD: cannot be read whole (32,768 characters or more)"* ]] ||
		fail "a record path of ${#long} characters ($status): $out"
	status=0
	out=$(run "$top/bin/quillon-sim.exe" no-such-program) || status=$?
	[ "$status" = 127 ] && [[ "$out" == "quillon-sim: cannot run 'no-such-program': "* ]] ||
		fail "quillon-sim with a missing command ($status): $out"
}

echo "== the .zip"
(cd "$work" && cmake -E tar xf "$zip")
top=$(find "$work" -maxdepth 1 -name 'quillon-tools-*' -type d)
for file in LICENSE.txt README.txt CHANGELOG.txt doc/motorswitch.txt doc/vireoboot.txt doc/quillon-sim.txt \
	bin/motorswitch.exe bin/vireoboot.exe bin/quillon-sim.exe \
	simulator/quillon.dll simulator/quillon-vireo.dll capture/quillon.dll capture/quillon-vireo.dll; do
	[ -f "$top/$file" ] || fail "the .zip has no $file"
done
# A signed release: every program and DLL of the .zip and the installer
# carry a signature that the certificate verifies.
signed() { # FILE
	[ -z "$signed_by" ] && return
	local out
	out=$(osslsigncode verify -CAfile "$signed_by" -in "$1" 2>&1) || fail "$(basename "$1") is not signed: $out"
	grep -q '^Signature verification: ok' <<<"$out" || fail "$(basename "$1"): $out"
}
if [ -n "$signed_by" ]; then
	while IFS= read -r -d '' file; do
		signed "$file"
	done < <(find "$top" \( -name '*.exe' -o -name '*.dll' \) -print0)
	[ -z "$installer" ] || signed "$installer"
	echo "ok: the programs, the DLLs and the installer are signed"
fi
# The documents are text for Notepad: every line ends in CR LF, and the
# manual pages are plain text.
for file in "$top"/*.txt "$top"/doc/*.txt; do
	grep -q $'[^\r]$' "$file" && fail "$(basename "$file") has lines that do not end in CR LF"
	grep -q $'\b\|\e' "$file" && fail "$(basename "$file") holds backspaces or escape sequences"
done
grep -q 'QUILLON_SIM_RECORD' "$top/doc/quillon-sim.txt" || fail "doc/quillon-sim.txt is not the simulator's manual"
# README.txt is plain text, and sends the reader to no file the package
# lacks.
grep -q '\](' "$top/README.txt" && fail "README.txt holds Markdown links: $(grep '\](' "$top/README.txt")"
grep -q 'CONTRIBUTING\|Building from source' "$top/README.txt" && fail "README.txt names what only the source has"
ls "$top"/*.md >/dev/null 2>&1 && fail "the .zip holds Markdown files: $(ls "$top")"
ls "$top/bin"/*.dll >/dev/null 2>&1 && fail "the .zip has DLLs beside the programs: $(ls "$top/bin")"
ls "$top/simulator"/*.exe >/dev/null 2>&1 && fail "the .zip has programs in simulator\\: $(ls "$top/simulator")"
for file in "$top"/bin/*.exe "$top"/simulator/*.dll "$top"/capture/*.dll; do
	info=$(strings -el "$file")
	for field in FileVersion ProductVersion ProductName FileDescription LegalCopyright; do
		grep -qx "$field" <<<"$info" || fail "$(basename "$file") has no $field"
	done
	grep -qxF "$version" <<<"$info" || fail "$(basename "$file") does not carry the version $version"
	if [[ $file == *.exe ]]; then
		manifest=$(strings "$file")
		for needle in '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
			'{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
			grep -qF "$needle" <<<"$manifest" || fail "$(basename "$file") has no manifest with $needle"
		done
	fi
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
# The platform's DLLs reached through PATH, the programs started from the
# folder of the simulated ones: those in the current folder are never
# loaded.
mkdir -p "$drive_c/platform"
platform_dlls "$drive_c/platform"
rm -f "$drive_c/platform.log"
(cd "$top/simulator" && PLATFORM_STANDIN_LOG='C:\platform.log' WINEPATH='C:\platform' QUILLON_SIM=no-play \
	QUILLON_VIREO_SIM=no-adapter run ../bin/motorswitch.exe on >/dev/null &&
	PLATFORM_STANDIN_LOG='C:\platform.log' WINEPATH='C:\platform' QUILLON_VIREO_SIM=no-adapter \
	run ../bin/vireoboot.exe >/dev/null) || fail "the programs failed with the platform's DLLs on PATH"
grep -q 'platform quill_tap_motor_on' "$drive_c/platform.log" &&
	grep -q 'platform vireo_plugin_control_msg' "$drive_c/platform.log" ||
	fail "the programs did not call the platform's DLLs on PATH: $(cat "$drive_c/platform.log")"
# Interrupted while the platform's DLL is inside the request, the programs
# end with Windows' status for an interrupt, 0xC000013A (whose low byte,
# 58, is what Wine passes on), never with 0. The SIGINT goes to the whole
# process group, as a terminal's Ctrl-C does: Wine runs a program named by
# a Unix path through start.exe.
# Wine, on a busy machine, now and then kills a program outright (SIGKILL,
# 137) rather than deliver the event: such a run is tried once more; any
# other status but the interrupt's fails at once.
interrupted() { # PROGRAM ARGS...: the exit status of the program in bin\, interrupted inside its request
	local program=$1 pid status
	shift
	rm -f "$drive_c/platform.log"
	PLATFORM_STANDIN_LOG='C:\platform.log' PLATFORM_STANDIN_DELAY=20 WINEPATH='C:\platform' \
		setsid "$here/../../cmake/wine-run.sh" wine "$prefix" "$top/bin/$program.exe" "$@" >/dev/null 2>&1 &
	pid=$!
	for _ in $(seq 300); do
		grep -q 'platform \(quill_tap_motor_on\|vireo_plugin_control_msg\)' "$drive_c/platform.log" 2>/dev/null && break
		sleep 0.1
	done
	grep -q 'platform \(quill_tap_motor_on\|vireo_plugin_control_msg\)' "$drive_c/platform.log" 2>/dev/null ||
		fail "$program.exe did not reach its request in 30 seconds"
	kill -INT -- "-$pid"
	status=0
	wait "$pid" || status=$?
	echo "$status"
}
for program in motorswitch vireoboot; do
	args=()
	[ $program = motorswitch ] && args=(on)
	status=$(interrupted "$program" "${args[@]}")
	[ "$status" = 137 ] && status=$(interrupted "$program" "${args[@]}")
	[ "$status" = 58 ] || fail "$program.exe interrupted inside the request exited $status"
done
# A captured run ends as the direct one does.
status=$(interrupted quillon-sim --capture 'C:\interrupted.capture' motorswitch on)
[ "$status" = 137 ] && status=$(interrupted quillon-sim --capture 'C:\interrupted.capture' motorswitch on)
[ "$status" = 58 ] || fail "a captured motorswitch.exe interrupted inside the request exited $status"
grep -q 'quill_driver_open_ex' "$drive_c/interrupted.capture" || fail "the interrupted capture holds no call"
# An interrupted run has no setting line, which would not reproduce it.
capture_text=$(cat "$drive_c/interrupted.capture")
case $capture_text in *' setting: '*) fail "the interrupted capture has a setting line: $capture_text" ;; esac
# The runner takes the simulated ones, also with the platform's on PATH.
rm -f "$drive_c/platform.log"
WINEPATH='C:\platform' PLATFORM_STANDIN_LOG='C:\platform.log' check_runner "$top"
[ ! -e "$drive_c/platform.log" ] || fail "the platform's DLL was called through quillon-sim"
rm -rf "$drive_c/platform"
echo "ok: the .zip: the programs never load a DLL from the current folder; quillon-sim runs them on the simulators"

echo "== the call record: a long path, a full volume"
# A path longer than 260 characters.
deep='record'
for i in 1 2 3 4 5 6; do
	deep+="\\folder $i with a name long enough to make the whole path long"
done
mkdir -p "$drive_c/$(tr '\\' / <<<"$deep")"
QUILLON_SIM_RECORD="C:\\$deep\\calls" run "$top/bin/quillon-sim.exe" motorswitch on >/dev/null ||
	fail "a record path of ${#deep} characters failed"
[ "$(tr -d '\r' <"$drive_c/$(tr '\\' / <<<"$deep")/calls" | wc -l)" = 4 ] || fail "the record by a long path does not hold 4 lines"
# A volume of 8 KiB, half full, in a mount namespace of its own with a Wine
# prefix of its own (whose wineserver sees the volume): runs until a record
# line does not fit. The call fails with the system's reason, and the record
# holds whole lines only.
cat >"$work/full.sh" <<'FULL'
set -u
mount -t tmpfs -o size=8k tmpfs "$FULL_DIR" || exit 3
head -c 4000 /dev/zero >"$FULL_DIR/fill"
status=0
for _ in $(seq 1 100); do
	QUILLON_SIM_RECORD="Z:$(tr / '\\' <<<"$FULL_DIR")\\calls" "$WINE_RUN" wine "$FULL_PREFIX" "$PROGRAM" motorswitch on >"$FULL_OUT" 2>&1 ||
		{ status=$?; break; }
done
cp "$FULL_DIR/calls" "$FULL_OUT.calls"
WINEPREFIX="$FULL_PREFIX" wineserver -k 2>/dev/null
exit "$status"
FULL
mkdir -p "$work/full"
# The volume's mount must stay in a namespace of its own: where unshare
# cannot make the new namespace's mounts private (in a chroot, / is no
# mount point), the check is left out rather than risk a mount that spreads
# to the machine's namespace.
if unshare -m true 2>/dev/null; then
	status=0
	FULL_DIR=$work/full FULL_PREFIX=$work/full-prefix FULL_OUT=$work/full.out WINE_RUN=$here/../../cmake/wine-run.sh \
		PROGRAM=$top/bin/quillon-sim.exe unshare -m bash "$work/full.sh" || status=$?
	[ "$status" = 255 ] || fail "on a full volume the run exited $status: $(cat "$work/full.out" 2>/dev/null)"
	grep -q "^quillon: QUILLON_SIM_RECORD: cannot write '.*calls': [A-Za-z]" "$work/full.out" ||
		fail "no complaint with a reason on a full volume: $(cat "$work/full.out")"
	[ "$(tail -c 2 "$work/full.out.calls" | od -An -c | tr -d ' ')" = '\r\n' ] &&
		! grep -a -v -q $'^quill_[a-z_]*(.*) = -\\?[0-9].*\r$' "$work/full.out.calls" ||
		fail "the record on a full volume holds a piece of a line: $(tail -c 80 "$work/full.out.calls" | od -c | tail -3)"
	echo "ok: on a full volume the record holds whole lines only"
else
	echo "not checked here: the record on a full volume (no private mount namespace to be had)"
fi
# A FIFO is refused: under Wine it would swallow every line.
mkfifo "$drive_c/record.fifo"
status=0
out=$(QUILLON_SIM_RECORD='C:\record.fifo' run "$top/bin/quillon-sim.exe" motorswitch on) || status=$?
[ "$status" = 255 ] && [[ "$out" == *"quillon: QUILLON_SIM_RECORD: cannot write 'C:\record.fifo': a FIFO"* ]] ||
	fail "a FIFO as the record ($status): $out"
rm -f "$drive_c/record.fifo"
echo "ok: the record takes long paths and refuses a FIFO"

if [ -z "$installer" ]; then
	home_untouched
	echo "no installer was made: not checked"
	exit 0
fi

installed_files=(bin/motorswitch.exe bin/vireoboot.exe bin/quillon-sim.exe simulator/quillon.dll
	simulator/quillon-vireo.dll
	README.txt CHANGELOG.txt LICENSE.txt doc/motorswitch.txt doc/vireoboot.txt doc/quillon-sim.txt)
all_installed() { # TREE WHEN
	local file
	for file in "${installed_files[@]}"; do
		[ -f "$1/$file" ] || fail "$2, $file is missing"
	done
}
all_removed() { # TREE
	local file
	for file in "${installed_files[@]}"; do
		[ ! -e "$1/$file" ] || fail "the uninstaller left $file"
	done
}
echo "== the installer, with no platform DLL on the system"
run "$installer" /S '/D=C:\quillon-test-sim' >/dev/null
tree=$drive_c/quillon-test-sim
all_installed "$tree" "installed"
ls "$tree/bin"/*.dll >/dev/null 2>&1 && fail "the installer put DLLs beside the programs: $(ls "$tree/bin")"
run "$tree/bin/motorswitch.exe" on >/dev/null && fail "installed motorswitch.exe ran with no platform DLL"
check_runner "$tree"
# The entry in Apps & Features, in the registry view of the installer's
# architecture, and the Start-menu folder.
if [[ $gcc == x86_64-* ]]; then
	arch=x64 view=/reg:64 other_view=/reg:32
else
	arch=x86 view=/reg:32 other_view=/reg:64
fi
entry="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\quillon-tools-$arch"
value() { # KEY NAME [VIEW]
	run reg query "$1" /v "$2" ${3:-$view} 2>/dev/null | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}
key_exists() { run reg query "$1" "${2:-$view}" >/dev/null 2>&1; }
[ "$(value "$entry" DisplayVersion)" = "$version" ] || fail "the entry's DisplayVersion is '$(value "$entry" DisplayVersion)'"
[ "$(value "$entry" InstallLocation)" = 'C:\quillon-test-sim' ] || fail "the entry's InstallLocation is '$(value "$entry" InstallLocation)'"
[ "$(value "$entry" QuietUninstallString)" = '"C:\quillon-test-sim\Uninstall.exe" /S' ] ||
	fail "the entry's QuietUninstallString is '$(value "$entry" QuietUninstallString)'"
size=$(value "$entry" EstimatedSize)
[[ $size =~ ^0x[0-9a-f]+$ ]] && [ $((size)) -gt 100 ] || fail "the entry's EstimatedSize is '$size'"
key_exists "$entry" "$other_view" && [ "$arch" = x64 ] && fail "the x64 entry is in the 32-bit registry view"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/quillon tools ($arch)"
prompt="$menu/quillon tools command prompt.lnk"
[ -f "$prompt" ] || fail "no command prompt in the Start menu: $(ls "$menu" 2>&1)"
prompt_text=$(strings -el "$prompt")
grep -qF 'cd /d "%USERPROFILE%"' <<<"$prompt_text" || fail "the command prompt does not start in the user's folder"
echo "ok: the entry in Apps & Features and the Start menu"
# The same version again goes over itself; an older one than what is
# installed is refused in a silent install, and changes nothing.
run "$installer" /S '/D=C:\quillon-test-sim' >/dev/null || fail "the same version did not install again"
all_installed "$tree" "installed again"
order=$(value "$entry" VersionOrder)
run reg add "$entry" /v VersionOrder /d 99.0.0.1.0.0 /f $view >/dev/null
status=0
run "$installer" /S '/D=C:\quillon-test-sim' >/dev/null || status=$?
[ "$status" = 2 ] || fail "an older version over a newer one exited $status"
[ "$(value "$entry" VersionOrder)" = 99.0.0.1.0.0 ] || fail "the refused install changed the entry"
run reg add "$entry" /v VersionOrder /d "$order" /f $view >/dev/null
echo "ok: the same version installs again; an older one is refused"
if [ -n "$signed_by" ]; then
	signed "$tree/Uninstall.exe"
	echo "ok: the uninstaller is signed"
fi
run "$tree/Uninstall.exe" /S '_?=C:\quillon-test-sim' >/dev/null
all_removed "$tree"
key_exists "$entry" && fail "the uninstaller left the entry in Apps & Features"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
echo "ok: the installed quillon-sim runs the tools on the simulators; all uninstalled"

if [ -n "$old" ]; then
	echo "== the installer over the previous layout's"
	old_installer=$(ls "$old"/quillon-tools-*-Windows-*.exe)
	if [ "$arch" = x64 ]; then
		default='C:\Program Files\quillon tools' folder="$drive_c/Program Files/quillon tools"
	else
		default='C:\Program Files (x86)\quillon tools' folder="$drive_c/Program Files (x86)/quillon tools"
	fi
	old_entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\quillon-tools'
	run "$old_installer" /S >/dev/null
	[ -f "$folder/bin/quillon.dll" ] && key_exists "$old_entry" /reg:32 ||
		fail "the previous installer did not put its simulated DLLs beside the programs"
	old_menu=$(ls -d "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/quillon tools "[0-9]* 2>/dev/null || true)
	[ -n "$old_menu" ] || fail "the previous installer made no Start-menu folder"
	run "$installer" /S >/dev/null || fail "the installer over the previous one failed"
	ls "$folder/bin"/*.dll >/dev/null 2>&1 && fail "after the upgrade, DLLs beside the programs: $(ls "$folder/bin")"
	all_installed "$folder" "after the upgrade"
	key_exists "$old_entry" /reg:32 && fail "after the upgrade, the previous entry is left in Apps & Features"
	key_exists "$old_entry" /reg:64 && fail "after the upgrade, a shared entry is in Apps & Features"
	key_exists 'HKLM\Software\quillon tools developers\quillon-tools' /reg:32 && fail "after the upgrade, the previous key is left"
	[ ! -e "$old_menu" ] || fail "after the upgrade, the previous Start-menu folder is left"
	[ "$(value "$entry" InstallLocation)" = "$default" ] || fail "after the upgrade, the entry is '$(value "$entry" InstallLocation)'"
	status=0
	run "$folder/bin/motorswitch.exe" on >/dev/null || status=$?
	[ "$status" != 0 ] || fail "after the upgrade, the bare motorswitch.exe ran on a simulated DLL"
	run "$folder/Uninstall.exe" /S "_?=$default" >/dev/null
	left=$(cd "$folder" 2>/dev/null && find . -type f ! -name Uninstall.exe || true)
	[ -z "$left" ] || fail "after the upgrade, the uninstaller left: $left"
	key_exists "$entry" && fail "after the upgrade, the uninstaller left the entry"
	echo "ok: the installer removes the previous install whole; uninstalled, nothing is left"
fi

echo "== the installer, with the platform's DLLs in system32"
platform_dlls "$system32"
run "$installer" /S '/D=C:\quillon-test-platform' >/dev/null
tree=$drive_c/quillon-test-platform
all_installed "$tree" "installed beside the platform's DLLs"
rm -f "$drive_c/platform.log"
PLATFORM_STANDIN_LOG='C:\platform.log' QUILLON_SIM=no-play run "$tree/bin/motorswitch.exe" on >/dev/null ||
	fail "installed motorswitch.exe failed on the platform's DLL"
grep -q 'platform quill_tap_motor_on' "$drive_c/platform.log" || fail "motorswitch.exe did not call the platform's DLL"
rm -f "$drive_c/platform.log"
PLATFORM_STANDIN_LOG='C:\platform.log' check_runner "$tree"
[ ! -e "$drive_c/platform.log" ] || fail "the platform's DLL was called through quillon-sim"
echo "ok: the installed programs call the platform's DLLs, quillon-sim the simulated ones"
# Capture and replay, the platform's DLLs in system32.
for answers in "" "motor_on=1:251" "get_ver=1:none" "control=-7" "open=-1"; do
	for tool in "motorswitch on" vireoboot; do
		read -r program args <<<"$tool"
		bare_status=0 captured_status=0 replayed_status=0
		# shellcheck disable=SC2086
		bare=$(PLATFORM_STANDIN_ANSWERS=$answers run "$tree/bin/$program.exe" $args) || bare_status=$?
		rm -f "$drive_c/platform.log"
		# shellcheck disable=SC2086
		captured=$(PLATFORM_STANDIN_LOG='C:\platform.log' PLATFORM_STANDIN_ANSWERS=$answers \
			run "$tree/bin/quillon-sim.exe" --capture 'C:\run.capture' "$program" $args) || captured_status=$?
		[ -s "$drive_c/platform.log" ] || fail "$tool captured ($answers) did not reach the platform's DLL"
		rm -f "$drive_c/platform.log"
		# shellcheck disable=SC2086
		replayed=$(PLATFORM_STANDIN_LOG='C:\platform.log' \
			run "$tree/bin/quillon-sim.exe" --replay 'C:\run.capture' "$program" $args) || replayed_status=$?
		[ ! -e "$drive_c/platform.log" ] || fail "$tool replayed ($answers) called the platform's DLL"
		[ "$captured" = "$bare" ] && [ "$captured_status" = "$bare_status" ] ||
			fail "$tool captured ($answers, $captured_status) is not the bare run ($bare_status): $captured"
		[ "$replayed" = "$bare" ] && [ "$replayed_status" = "$bare_status" ] ||
			fail "$tool replayed ($answers, $replayed_status) is not the bare run ($bare_status): $replayed"
	done
done
echo "ok: a captured run is the bare run, and its replay gives it again on the simulators"
run "$tree/Uninstall.exe" /S '_?=C:\quillon-test-platform' >/dev/null
all_removed "$tree"
rm -f "$system32/quillon.dll" "$system32/quillon-vireo.dll"
home_untouched
echo "ok: nothing was written into the home folder"
