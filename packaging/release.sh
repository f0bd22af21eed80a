#!/usr/bin/env bash
# Makes every release artefact of one target from the commit checked out,
# in the target's build folder, and SHA256SUMS over them all:
#   linux        build-release/packages: the Debian source package (.dsc,
#                .orig.tar.gz, .debian.tar.xz), the .debs that
#                dpkg-buildpackage builds from it, its .changes and
#                .buildinfo (for an archive), and the .tar.gz of the tree
#   linux-arm64  build-release-linux-arm64/packages: the .debs cross-built
#   linux-armhf  from the same source (dpkg-buildpackage -a ARCH
#                -Pcross,nocheck), and the .tar.gz
#   windows      build-release-windows/packages: the .zip and the installer
#   windows-x86  build-release-windows-x86/packages: the same for 32 bits
# SOURCE_DATE_EPOCH is the commit's time unless set: the same commit gives
# the same bytes, whoever builds it and wherever. DEB_BUILD_OPTIONS is
# passed on to the source package's build (nocheck, say).
#
# With --sign, the Windows targets' programs, DLLs, installer and
# uninstaller are signed (Authenticode, SHA-256, by osslsigncode, dated
# SOURCE_DATE_EPOCH) with KEY, a private key in PEM or a pkcs11: URI of a
# key in a token (whose PKCS#11 module --pkcs11-module names), and
# CERTIFICATE, its certificate chain in PEM, before the checksums are
# written; with --passphrase FILE, the key's passphrase (or the token's
# PIN) is read once from FILE (/dev/fd/N for a descriptor), never from the
# terminal; with --timestamp URL, each signed file gets the time-stamp of
# that RFC 3161 server. A release that fails leaves no packages.
#
# Usage: packaging/release.sh [TARGET] [--sign KEY CERTIFICATE [--pkcs11-module MODULE]
#            [--passphrase FILE] [--timestamp URL]] [CMAKE_ARGUMENTS...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=linux
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
	target=$1
	shift
fi
signing=()
secrets=$(mktemp -d)
trap 'rm -rf "$secrets"' EXIT
if [ "${1:-}" = --sign ]; then
	[ $# -ge 3 ] || { echo "release: --sign needs a key and a certificate" >&2; exit 2; }
	[[ $target == windows* ]] || { echo "release: only the Windows targets are signed" >&2; exit 2; }
	key=$2
	[[ $key == pkcs11:* ]] || key=$(realpath -e "$key") || { echo "release: no such key file: $2" >&2; exit 2; }
	signing=(-DQUILLON_SIGN_KEY="$key" -DQUILLON_SIGN_CERT="$(realpath "$3")")
	shift 3
	while [ $# -ge 2 ]; do
		case $1 in
		--pkcs11-module) signing+=(-DQUILLON_SIGN_PKCS11_MODULE="$(realpath "$2")") ;;
		--timestamp) signing+=(-DQUILLON_SIGN_TIMESTAMP_URL="$2") ;;
		--passphrase)
			# Read once, into a file only this user can read, which
			# goes when the release is made.
			(umask 077 && cat "$2" >"$secrets/passphrase") 2>/dev/null ||
				{ echo "release: cannot read the passphrase from $2" >&2; exit 2; }
			signing+=(-DQUILLON_SIGN_PASSPHRASE_FILE="$secrets/passphrase")
			;;
		*) break ;;
		esac
		shift 2
	done
fi
deb_arch=""
toolchain=""
case $target in
linux) ;;
linux-arm64) deb_arch=arm64 toolchain=linux-aarch64 ;;
linux-armhf) deb_arch=armhf toolchain=linux-armhf ;;
windows) toolchain=mingw-w64-x86_64 ;;
windows-x86) toolchain=mingw-w64-i686 ;;
*)
	echo "usage: packaging/release.sh [linux | linux-arm64 | linux-armhf | windows | windows-x86] [--sign KEY CERTIFICATE [--pkcs11-module MODULE] [--passphrase FILE] [--timestamp URL]] [CMAKE_ARGUMENTS...]" >&2
	exit 2
	;;
esac
build=$top/build-release
[ "$target" = linux ] || build=$top/build-release-$target
packages=$build/packages
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct)}
jobs=$(nproc)

# The archives (and the installer) of the build tree, by CPack, from a
# fresh cache: what a former run was given (-DCMAKE_C_FLAGS=-Werror, say)
# is not kept.
rm -rf "$build"
if ! cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/$toolchain.cmake"} "${signing[@]}" "$@" \
	>/dev/null 2>"$secrets/configure.log"; then
	# A refused signing setting is one line of its own.
	refused=$(grep -m 1 '^cannot sign: ' "$secrets/configure.log" || true)
	if [ -n "$refused" ]; then
		echo "release: $refused" >&2
	else
		cat "$secrets/configure.log" >&2
	fi
	exit 1
fi
cmake --build "$build" -j "$jobs" >/dev/null
rm -rf "$packages"
if ! (cd "$build" && cpack -B "$packages" >"$secrets/cpack.log" 2>&1); then
	# What cpack said (a file that could not be signed names itself), and
	# nothing of the release left behind.
	grep -m 1 '^sign\.sh: ' "$secrets/cpack.log" >&2 || tail -n 20 "$secrets/cpack.log" >&2
	rm -rf "$packages"
	echo "release: the packages could not be made" >&2
	exit 1
fi
rm -rf "$packages/_CPack_Packages"
version=$(cat "$build/quillon-version")

if [[ $target == linux* ]]; then
	# The source package: the commit's tree, less debian/, as the upstream
	# archive, which carries its version; debian/ as committed, its
	# changelog's first entry made the snapshot's own.
	work=$build/debian
	rm -rf "$work"
	mkdir -p "$work"
	source=$work/quillon-tools-$version
	git -C "$top" archive --format=tar --prefix="quillon-tools-$version/" \
		--add-virtual-file="quillon-tools-$version/cmake/source-version:$version"$'\n' HEAD -- . ':(exclude)debian' |
		gzip -9n >"$work/quillon-tools_$version.orig.tar.gz"
	tar -xzf "$work/quillon-tools_$version.orig.tar.gz" -C "$work"
	git -C "$top" archive --format=tar HEAD debian | tar -xf - -C "$source"
	first=$(head -n 1 "$source/debian/changelog")
	if [[ $version == *git* ]]; then
		project_version=${version%%[~+]git*}
		[[ $first == "quillon-tools ($project_version-1) UNRELEASED;"* ]] ||
			{ echo "release: debian/changelog does not begin with the unreleased entry of $project_version-1" >&2; exit 1; }
		commit=$(git -C "$top" rev-parse HEAD)
		# The unreleased entry becomes the snapshot's, by dch: an
		# UNRELEASED entry given a new version keeps its text (-b: the
		# snapshot's version is below the release's). dch dates it with
		# the time of day, which faketime holds at the commit's: given as
		# it is (-f), an absolute time stops the clock, where otherwise
		# it would run on from there, and a dch slow to start (a busy
		# machine) would date the entry a second later.
		stamp=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
		(cd "$source" && TZ=UTC DEBFULLNAME="quillon tools developers" DEBEMAIL="dev@quillon-tools.invalid" \
			faketime -f "$stamp" dch -b --newversion "$version-1" --distribution unstable --force-distribution \
			--urgency medium "Snapshot before the release of $project_version, of commit $commit." \
			>"$work/dch.log" 2>&1) || { cat "$work/dch.log" >&2; exit 1; }
	else
		[[ $first == "quillon-tools ($version-1) unstable;"* ]] ||
			{ echo "release: debian/changelog does not begin with the released entry of $version-1 (dch -r)" >&2; exit 1; }
	fi
	# Git's modes, whatever the umask, for the .debian.tar.xz.
	chmod -R u=rwX,go=rX "$source/debian"
	chmod +x "$source/debian/rules" "$source/debian/tests/simulator" "$source/debian/tests/without-platform"
	# A parallel= that the builder gave stays; else as many jobs as cores.
	options=${DEB_BUILD_OPTIONS:-}
	[[ " $options " == *" parallel="* ]] || options="${options:+$options }parallel=$jobs"
	if [ -z "$deb_arch" ]; then
		(cd "$source" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc \
			>"$work/build.log" 2>&1) ||
			{ tail -n 50 "$work/build.log" >&2; exit 1; }
		mv "$work"/*.dsc "$work"/*.orig.tar.gz "$work"/*.debian.tar.xz "$packages/"
	else
		(cd "$source" && DEB_BUILD_OPTIONS="$options nocheck" dpkg-buildpackage -us -uc -B -a "$deb_arch" \
			-Pcross,nocheck >"$work/build.log" 2>&1) || { tail -n 50 "$work/build.log" >&2; exit 1; }
	fi
	mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$packages/"
fi

# The .changes and .buildinfo list the checksums of their own files, and
# the .buildinfo records when and how the build ran: SHA256SUMS covers the
# rest, which is the same from every build of the commit.
(cd "$packages" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name '*.changes' ! -name '*.buildinfo' -printf '%f\n' | LC_ALL=C sort |
	xargs -d '\n' sha256sum >SHA256SUMS)
echo "release $version ($target) in $packages:"
ls "$packages"
