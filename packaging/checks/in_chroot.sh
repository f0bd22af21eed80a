#!/usr/bin/env bash
# Runs a command as root in a throwaway chroot of this machine's Debian
# release (or of a later one, with --suite), made with mmdebstrap from this
# machine's own apt sources, so
# that checks which install, swap and purge packages never touch the
# machine's own package database or its dpkg architectures. The chroot
# lives in a private mount namespace: its mounts end with the run, and
# mmdebstrap removes the chroot afterwards, whatever the command's result.
# The command runs with the chroot as the root of a mount namespace of its
# own, as on a machine.
#
# Usage: packaging/checks/in_chroot.sh [--suite SUITE] [--architectures ARCH,...] [--include PKG,...] [--copy DIR INSIDE]... [--copy-tree INSIDE] -- COMMAND [ARGS...]
#   --suite    another Debian release (trixie, say), from the same archives
#              as this machine's: its Debian sources with their suites
#              (bookworm, bookworm-updates, bookworm-security) renamed
#   --architectures  the chroot's dpkg architectures, the native one first
#              (amd64,arm64, say), as for mmdebstrap
#   --include  Debian packages to install in the chroot besides apt
#   --copy     copies the folder DIR into the chroot as INSIDE
#   --copy-tree  copies this project's tree, as git lists it (its files
#              and those not yet added, but not what git ignores: no build
#              folder), into the chroot as INSIDE
# Inside, /etc/quillon-throwaway-chroot exists, so that a check can tell.
# The exit status is 0 when the command succeeded, non-zero otherwise.
set -euo pipefail
include=""
suite=""
architectures=""
copies=()
tree=""
while [ $# -gt 0 ]; do
	case $1 in
	--suite) suite=$2; shift 2 ;;
	--architectures) architectures=$2; shift 2 ;;
	--include) include=$2; shift 2 ;;
	--copy) copies+=("$2" "$3"); shift 3 ;;
	--copy-tree) tree=$2; shift 2 ;;
	--) shift; break ;;
	*) echo "usage: in_chroot.sh [--suite SUITE] [--architectures ARCH,...] [--include PKG,...] [--copy DIR INSIDE]... [--copy-tree INSIDE] -- COMMAND [ARGS...]" >&2; exit 2 ;;
	esac
done
[ $# -gt 0 ] || { echo "in_chroot.sh: no command" >&2; exit 2; }
command -v mmdebstrap >/dev/null || { echo "in_chroot.sh: needs mmdebstrap (apt-get install mmdebstrap)" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "in_chroot.sh: needs root" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$tree" ]; then
	top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
	mkdir "$work/tree"
	git -C "$top" ls-files -z --cached --others --exclude-standard | (cd "$top" && tar --null -T - -cf -) |
		tar -xf - -C "$work/tree"
	copies+=("$work/tree" "$tree")
fi
own=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
	[ -s "$file" ] || continue
	if [ -z "$suite" ] || [ "$suite" = "$own" ]; then
		sources+=("$file")
		continue
	fi
	# Another release: the entries of this one's suites, in either of
	# apt's formats, given that release's; other entries (a vendor's
	# repository for this release) are left out.
	copy=$work/sources-${#sources[@]}.${file##*.}
	awk -v own="$own" -v other="$suite" '
		function rename(word) { return word == own ? other : (index(word, own "-") == 1 ? other substr(word, length(own) + 1) : "") }
		/^[ \t]*#/ { next }
		/^(deb|deb-src)[ \t]/ {
			n = split($0, f, /[ \t]+/); i = 2
			if (f[2] ~ /^\[/) while (i <= n && f[i] !~ /\]$/) i++
			else i = 1
			i += 2
			if (i > n || rename(f[i]) == "") next
			f[i] = rename(f[i]); line = f[1]
			for (j = 2; j <= n; j++) line = line " " f[j]
			print line; next
		}
		/^Suites:/ {
			line = ""
			for (j = 2; j <= NF; j++) if (rename($j) != "") line = line " " rename($j)
			stanza = stanza (line == "" ? "Suites: none" : "Suites:" line) "\n"; keep = keep || line != ""; next
		}
		/^[ \t]*$/ { if (keep) printf "%s\n", stanza; stanza = ""; keep = 0; next }
		{ stanza = stanza $0 "\n" }
		END { if (keep) printf "%s", stanza }
	' "$file" >"$copy"
	[ -s "$copy" ] && sources+=("$copy")
done
[ ${#sources[@]} -gt 0 ] || { echo "in_chroot.sh: no apt sources on this machine${suite:+ for $suite}" >&2; exit 1; }
suite=${suite:-$own}
# The command, quoted for the shell that runs it in the chroot.
{
	echo '#!/bin/sh'
	echo 'set -e'
	echo 'touch "$1/etc/quillon-throwaway-chroot"'
	for ((i = 0; i < ${#copies[@]}; i += 2)); do
		printf 'mkdir -p "$1"/%q && cp -a %q/. "$1"/%q/\n' "${copies[i + 1]}" "${copies[i]}" "${copies[i + 1]}"
	done
	# The chroot is entered as the root of a mount namespace of its own,
	# as a machine's root is, so that quillon-sim's runs can be made in it
	# (bwrap needs / to be a mount point, and the kernel gives no user
	# namespace to a user inside a chroot): bound over itself, pivoted
	# into, the old root unmounted.
	echo 'exec unshare -m --propagation private sh -c '"'"'set -e; mount --rbind "$1" "$1"; cd "$1";'
	echo '	mkdir -p .quillon-old-root; pivot_root . .quillon-old-root;'
	echo '	/.quillon-old-root/bin/umount -l /.quillon-old-root; rmdir /.quillon-old-root; shift; exec "$@"'"'"' sh "$1" \'
	printf '	env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 TMPDIR=/tmp'
	printf ' %q' "$@"
	echo
} >"$work/run"
chmod +x "$work/run"

# The chroot's resolver is the machine's, as in a fresh install.
mmdebstrap --quiet --mode=unshare --variant=apt --format=null \
	${architectures:+--architectures="$architectures"} ${include:+--include="$include"} \
	--customize-hook='cp /etc/resolv.conf "$1/etc/resolv.conf"' \
	--customize-hook="$work/run" \
	"$suite" /dev/null "${sources[@]}"
