#!/usr/bin/env bash
# Builds the release packages of an earlier commit for some targets, in one
# clone of its own, the way that commit built them (CMake and CPack), for
# the upgrade checks: OUT_DIR/TARGET for each. What a commit builds does
# not change, so each target's packages are kept in
# ${XDG_CACHE_HOME:-~/.cache}/quillon-tools/previous/COMMIT/TARGET and built
# again only where that holds none.
#
# Usage: packaging/checks/old_release.sh COMMIT OUT_DIR TARGET...   (TARGET: linux, windows or windows-x86)
set -euo pipefail
usage="usage: old_release.sh COMMIT OUT_DIR TARGET..."
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=${1:?$usage}
out=${2:?$usage}
shift 2
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
for target in "$@"; do
	case $target in
	linux | windows | windows-x86) ;;
	*) echo "$usage" >&2; exit 2 ;;
	esac
done
git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null ||
	{ echo "old_release: commit $commit is not in this clone's history" >&2; exit 1; }
commit=$(git -C "$repo" rev-parse "$commit^{commit}")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillon-tools/previous/$commit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "$@"; do
	if [ ! -d "$cache/$target" ]; then
		if [ ! -d "$work/src" ]; then
			git clone -q "$repo" "$work/src"
			git -C "$work/src" checkout -q "$commit"
		fi
		case $target in
		linux) toolchain="" ;;
		windows) toolchain=cmake/mingw-w64-x86_64.cmake ;;
		windows-x86) toolchain=cmake/mingw-w64-i686.cmake ;;
		esac
		cmake -S "$work/src" -B "$work/build-$target" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
			${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$work/src/$toolchain"} >/dev/null
		cmake --build "$work/build-$target" -j "$(nproc)" >/dev/null
		(cd "$work/build-$target" && cpack -B "$work/packages-$target" >/dev/null)
		# Kept whole or not at all.
		mkdir -p "$cache" "$work/kept-$target"
		find "$work/packages-$target" -maxdepth 1 -type f -exec cp {} "$work/kept-$target/" \;
		mv -T "$work/kept-$target" "$cache/$target.$$"
		mv -T "$cache/$target.$$" "$cache/$target" 2>/dev/null || rm -rf "$cache/$target.$$"
	fi
	mkdir -p "$out/$target"
	cp "$cache/$target"/* "$out/$target/"
done
