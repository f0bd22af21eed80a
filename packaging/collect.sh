#!/usr/bin/env bash
# Gathers the artefacts of a release's targets, each made by
# packaging/release.sh, into one folder with one SHA256SUMS over them all
# (but the .changes and .buildinfo, as in each target's own), for
# publishing: each target's SHA256SUMS is checked first, and a name that
# two targets both made must be the same file.
#
# Usage: packaging/collect.sh OUT_DIR [PACKAGE_DIR...]
#   PACKAGE_DIR  a target's packages folder; by default every
#                build-release*/packages folder of this tree
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: packaging/collect.sh OUT_DIR [PACKAGE_DIR...]}
shift
folders=("$@")
if [ ${#folders[@]} = 0 ]; then
	for folder in "$top"/build-release*/packages; do
		[ -f "$folder/SHA256SUMS" ] && folders+=("$folder")
	done
fi
[ ${#folders[@]} -gt 0 ] || { echo "collect: no packages folder (packaging/release.sh makes them)" >&2; exit 1; }
mkdir -p "$out"
[ -z "$(ls -A "$out")" ] || { echo "collect: $out is not empty" >&2; exit 1; }
for folder in "${folders[@]}"; do
	(cd "$folder" && sha256sum --check --strict --quiet SHA256SUMS) || { echo "collect: $folder does not match its SHA256SUMS" >&2; exit 1; }
	for file in "$folder"/*; do
		name=$(basename "$file")
		[ "$name" = SHA256SUMS ] && continue
		if [ -e "$out/$name" ]; then
			cmp -s "$file" "$out/$name" || { echo "collect: two different files named $name" >&2; exit 1; }
			continue
		fi
		cp "$file" "$out/"
	done
done
(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.changes' ! -name '*.buildinfo' -printf '%f\n' | LC_ALL=C sort |
	xargs -d '\n' sha256sum >SHA256SUMS)
echo "release in $out:"
ls "$out"
