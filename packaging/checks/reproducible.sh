#!/usr/bin/env bash
# Makes the release artefacts of a target twice with packaging/release.sh,
# from two clones at two different paths, the second by another user with
# another umask and without running the tests again, and checks that
# every file is the same byte for byte (but the .buildinfo, which records
# the build's date and environment, and the .changes, which holds its
# checksum) and that the archives and .debs hold entries owned by 0/0.
# Needs root (to build as nobody).
#
# Usage: packaging/checks/reproducible.sh [TARGET] [CMAKE_ARGUMENTS...]   (TARGET as for release.sh)
# With KEEP_PACKAGES=DIR, the artefacts of the first build are kept in DIR.
set -euo pipefail
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
target=linux
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
	target=$1
	shift
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
folder=build-release
[ "$target" = linux ] || folder=build-release-$target

git clone -q "$repo" "$work/one/src"
"$work/one/src/packaging/release.sh" "$target" "$@" >/dev/null

git clone -q "$repo" "$work/second/path/src"
chown -R nobody:nogroup "$work/second"
# The second build runs no tests: the first has run them on the same build.
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
	env PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/second" DEB_BUILD_OPTIONS=nocheck bash -c 'umask 077 && "$0" "$@" >/dev/null' \
	"$work/second/path/src/packaging/release.sh" "$target" "$@"

one=$work/one/src/$folder/packages
second=$work/second/path/src/$folder/packages
in_name_order() { sed 's|/|\x01|g' | LC_ALL=C sort | sed 's|\x01|/|g'; }
status=0
count=0
for package in "$one"/*; do
	name=$(basename "$package")
	count=$((count + 1))
	case $name in *.buildinfo | *.changes) continue ;; esac
	if cmp -s "$package" "$second/$name"; then
		echo "same: $name"
	else
		echo "DIFFERENT: $name" >&2
		status=1
	fi
	case $name in
	*.orig.tar.gz) continue ;;
	*.tar.gz) listing=$(tar -tvzf "$package" --numeric-owner | awk '{print $2}' | sort -u)
		names=$(tar -tzf "$package")
		if [ "$names" != "$(in_name_order <<<"$names")" ]; then
			echo "$name: entries not in name order" >&2
			status=1
		fi ;;
	*.deb) listing=$(dpkg-deb --fsys-tarfile "$package" | tar -tv --numeric-owner | awk '{print $2}' | sort -u) ;;
	*) continue ;;
	esac
	if [ "$listing" != "0/0" ]; then
		echo "$name: entries not owned by 0/0: $listing" >&2
		status=1
	fi
done
if [ "$count" -lt 2 ] || [ "$(ls "$second" | wc -l)" -ne "$count" ]; then
	echo "the two builds made different sets of files" >&2
	status=1
fi
(cd "$one" && sha256sum --check --strict --quiet SHA256SUMS) || status=1
if [ -n "${KEEP_PACKAGES:-}" ]; then
	mkdir -p "$KEEP_PACKAGES"
	cp "$one"/* "$KEEP_PACKAGES/"
fi
exit $status
