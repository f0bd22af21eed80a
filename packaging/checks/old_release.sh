#!/usr/bin/env bash
# Builds the release packages of an earlier commit, in a clone of its own,
# the way that commit built them (CMake and CPack), for the upgrade checks.
#
# Usage: packaging/checks/old_release.sh COMMIT TARGET OUT_DIR   (TARGET: linux, windows or windows-x86)
set -euo pipefail
usage="usage: old_release.sh COMMIT TARGET OUT_DIR"
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=${1:?$usage}
target=${2:?$usage}
out=${3:?$usage}
case $target in
linux) toolchain="" ;;
windows) toolchain=cmake/mingw-w64-x86_64.cmake ;;
windows-x86) toolchain=cmake/mingw-w64-i686.cmake ;;
*) echo "$usage" >&2; exit 2 ;;
esac
git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null ||
	{ echo "old_release: commit $commit is not in this clone's history" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$repo" "$work/src"
git -C "$work/src" checkout -q "$commit"
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$work/src/$toolchain"} >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
(cd "$work/build" && cpack -B "$work/packages" >/dev/null)
mkdir -p "$out"
find "$work/packages" -maxdepth 1 -type f -exec cp {} "$out/" \;
ls "$out"
