#!/usr/bin/env bash
# Builds the release packages twice, from two clones at two different
# paths, the second by another user with another umask, and checks that
# every package is the same byte for byte and that the archives hold
# entries owned by 0/0 in name order. Needs root (to build as nobody).
#
# Usage: tests/packages/reproducible.sh [extra cmake arguments...]
#   e.g. tests/packages/reproducible.sh -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
# With KEEP_PACKAGES=DIR, the packages of the first build are kept in DIR.
set -euo pipefail
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$repo" log -1 --format=%ct)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A toolchain file is named relative to the checkout and found in each clone.
args=("$@")

build() { # build DIR
	local dir=$1
	cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		"${args[@]/#-DCMAKE_TOOLCHAIN_FILE=/-DCMAKE_TOOLCHAIN_FILE=$dir/src/}" >/dev/null
	cmake --build "$dir/build" -j "$(nproc)" >/dev/null
	(cd "$dir/build" && cpack -B "$dir/packages" >/dev/null)
	rm -rf "$dir/packages/_CPack_Packages"
}

git clone -q "$repo" "$work/one/src"
build "$work/one"

git clone -q "$repo" "$work/second/path/src"
chown -R nobody:nogroup "$work/second"
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
	env SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" PATH="$PATH" HOME="$work/second" \
	bash -c "umask 077 && $(declare -f build); $(declare -p args); build '$work/second/path'"

in_name_order() { sed 's|/|\x01|g' | LC_ALL=C sort | sed 's|\x01|/|g'; }

status=0
count=0
for package in "$work/one/packages"/*; do
	name=$(basename "$package")
	count=$((count + 1))
	if cmp -s "$package" "$work/second/path/packages/$name"; then
		echo "same: $name"
	else
		echo "DIFFERENT: $name" >&2
		status=1
	fi
	links=""
	case $name in
	quillon-tools-*-Linux-*.tar.gz) listing=$(tar -tvzf "$package" --numeric-owner | awk '{print $2}' | sort -u)
		names=$(tar -tzf "$package") ;;
	*.deb | *.ddeb) listing=$(dpkg-deb --fsys-tarfile "$package" | tar -tv --numeric-owner | awk '{print $2}' | sort -u)
		# dpkg-deb, which builds some of them, puts the links last: the
		# files and folders, then the links, each in name order.
		names=$(dpkg-deb --fsys-tarfile "$package" | tar -tv | awk '$1 !~ /^l/ {print $NF}')
		links=$(dpkg-deb --fsys-tarfile "$package" | tar -tv | awk '$1 ~ /^l/ {print $(NF - 2)}') ;;
	*) continue ;;
	esac
	if [ "$listing" != "0/0" ]; then
		echo "$name: entries not owned by 0/0: $listing" >&2
		status=1
	fi
	# Name order within each folder: a path sorts as if '/' came first.
	if [ "$names" != "$(in_name_order <<<"$names")" ] || [ "$links" != "$(in_name_order <<<"$links")" ]; then
		echo "$name: entries not in name order" >&2
		status=1
	fi
done
if [ "$count" -lt 2 ] || [ "$(ls "$work/second/path/packages" | wc -l)" -ne "$count" ]; then
	echo "the two builds made different sets of packages" >&2
	status=1
fi
if [ -n "${KEEP_PACKAGES:-}" ]; then
	mkdir -p "$KEEP_PACKAGES"
	cp "$work/one/packages"/* "$KEEP_PACKAGES/"
fi
exit $status
