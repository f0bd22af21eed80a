#!/usr/bin/env bash
# Installs the x64 and the x86 installer side by side under Wine, on a
# system whose system and user PATH hold 4,000 characters each, and checks
# that
#  - each installer carries version information;
#  - each installs into a folder of its own, with a Start-menu folder and
#    an entry in Apps & Features of its own, whose DisplayIcon names a
#    program;
#  - neither changes PATH;
#  - each uninstall removes its own files, shortcuts and keys and nothing
#    of the other's, and after both no key of ours is left.
# Needs Wine with wine64 and wine32; it runs in a Wine prefix of its own.
#
# Usage: packaging/checks/windows_side_by_side.sh X64_PACKAGE_DIR X86_PACKAGE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: windows_side_by_side.sh X64_PACKAGE_DIR X86_PACKAGE_DIR"
installer_x64=$(ls "${1:?$usage}"/quillon-tools-*-Windows-x86_64.exe)
installer_x86=$(ls "${2:?$usage}"/quillon-tools-*-Windows-x86.exe)
export WINEDEBUG=-all
work=$(mktemp -d)
prefix=$work/wine-prefix
run() { "$here/../../cmake/wine-run.sh" wine "$prefix" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "windows_side_by_side: $*" >&2; exit 1; }
run cmd /c exit >/dev/null
drive_c=$prefix/drive_c

system_env='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
user_env='HKCU\Environment'
# Each installer writes into its own architecture's registry view.
declare -A uninstall=([x64]='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
	[x86]='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall')
declare -A vendor=([x64]='HKLM\Software\quillon tools developers' [x86]='HKLM\Software\Wow6432Node\quillon tools developers')
# The value of a registry entry, or nothing when there is none.
value() { # KEY NAME
	run reg query "$1" /v "$2" /reg:64 2>/dev/null | sed -n "s/^ *$2 *REG_[A-Z_]* *//p" || true
}
key_exists() { run reg query "$1" /reg:64 >/dev/null 2>&1; }

long_path() { # PREFIX: about 4,000 characters of folders that do not exist
	local i text=""
	for i in $(seq 1 160); do
		text+="C:\\$1\\no such folder $i;"
	done
	echo "${text%;}"
}
system_path="C:\\windows\\system32;C:\\windows;$(long_path system)"
user_path=$(long_path user)
run reg add "$system_env" /v Path /t REG_EXPAND_SZ /d "$system_path" /f >/dev/null
run reg add "$user_env" /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null
[ "$(value "$system_env" Path)" = "$system_path" ] && [ "$(value "$user_env" Path)" = "$user_path" ] ||
	fail "the long PATHs were not set"
[ ${#system_path} -ge 4000 ] && [ ${#user_path} -ge 4000 ] || fail "the PATHs are too short: ${#system_path}, ${#user_path}"
paths_unchanged() { # WHEN
	[ "$(value "$system_env" Path)" = "$system_path" ] || fail "the system PATH changed $1"
	[ "$(value "$user_env" Path)" = "$user_path" ] || fail "the user PATH changed $1"
}

for installer in "$installer_x64" "$installer_x86"; do
	info=$(strings -el "$installer")
	for field in FileVersion ProductVersion ProductName FileDescription; do
		grep -qx "$field" <<<"$info" || fail "$(basename "$installer") has no $field"
	done
	version=$(basename "$installer" | sed -n 's/^quillon-tools-\(.*\)-Windows-[^-]*\.exe$/\1/p')
	[ -n "$version" ] && grep -qxF "$version" <<<"$info" ||
		fail "$(basename "$installer") does not carry the version of its name ('$version')"
done

declare -A folder=([x64]="$drive_c/Program Files/quillon tools" [x86]="$drive_c/Program Files (x86)/quillon tools")
declare -A windows_folder=([x64]='C:\Program Files\quillon tools' [x86]='C:\Program Files (x86)\quillon tools')
declare -A pe=([x64]='PE32+' [x86]='PE32 ')
menu=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
installed() { # ARCH: all that ARCH installed is there
	local arch=$1
	local kind
	kind=$(file "${folder[$arch]}/bin/motorswitch.exe")
	[[ $kind == *"${pe[$arch]}"* ]] || fail "no $arch motorswitch.exe in ${folder[$arch]}"
	[ -f "${folder[$arch]}/simulator/quillon.dll" ] || fail "no $arch simulator folder"
	[ "$(value "${uninstall[$arch]}\\quillon-tools-$arch" DisplayName)" = "quillon tools ($arch)" ] || fail "no $arch entry in Apps & Features"
	[ "$(value "${uninstall[$arch]}\\quillon-tools-$arch" DisplayIcon)" = "${windows_folder[$arch]}\\bin\\motorswitch.exe" ] ||
		fail "the $arch DisplayIcon is $(value "${uninstall[$arch]}\\quillon-tools-$arch" DisplayIcon)"
	[ -f "$menu/quillon tools ($arch)/Uninstall.lnk" ] && [ -f "$menu/quillon tools ($arch)/quillon tools command prompt.lnk" ] ||
		fail "no $arch Start-menu folder: $(ls "$menu")"
}
removed() { # ARCH: nothing that ARCH installed is left but its running uninstaller
	local arch=$1 left
	left=$(cd "${folder[$arch]}" 2>/dev/null && find . -type f ! -name Uninstall.exe || true)
	[ -z "$left" ] || fail "the $arch uninstaller left: $left"
	key_exists "${uninstall[$arch]}\\quillon-tools-$arch" && fail "the $arch entry in Apps & Features is left"
	key_exists "${vendor[$arch]}\\quillon-tools-$arch" && fail "the $arch key under the vendor's is left"
	[ ! -e "$menu/quillon tools ($arch)" ] || fail "the $arch Start-menu folder is left: $(ls "$menu/quillon tools ($arch)")"
}

echo "== the x64 and the x86 installer, one after the other"
run "$installer_x64" /S >/dev/null
run "$installer_x86" /S >/dev/null
installed x64
installed x86
paths_unchanged "with both installed"
echo "ok: side by side, each in its own folder, Start-menu folder and entry; PATH unchanged"

echo "== the x86 uninstaller, then the x64 one"
run "${folder[x86]}/Uninstall.exe" /S "_?=${windows_folder[x86]}" >/dev/null
removed x86
installed x64
run "${folder[x64]}/Uninstall.exe" /S "_?=${windows_folder[x64]}" >/dev/null
removed x64
for arch in x64 x86; do
	key_exists "${vendor[$arch]}" && fail "the vendor's key is left: $(run reg query "${vendor[$arch]}" /s)"
done
paths_unchanged "after both were uninstalled"
echo "ok: each uninstall removed its own, and nothing of ours is left"
