#!/usr/bin/env bash
# Checks a release on a later Debian release than the one it was built on,
# in a throwaway chroot of that release (in_chroot.sh --suite), as its users
# and its developers meet it:
#  1. the release's .debs install there beside the platform's stand-ins
#     and run, as root and as a user (apt_install.sh);
#  2. the README's test command passes with that release's compilers and
#     warnings as errors;
#  3. the release's source package builds there as a user, with that
#     release's debhelper and warnings as errors, and its .debs pass that
#     release's lintian --pedantic and the hardening checks (check_debs.sh);
#  4. its autopkgtest passes against them;
#  5. it cross-builds there for arm64, as a user, with warnings as errors,
#     and those .debs pass the same checks.
# The source package is built without its tests (nocheck): the README's
# command has run them with the same compiler just before.
#
# Usage: packaging/checks/on_release.sh SUITE PACKAGE_DIR   (the release's .dsc and .debs; SUITE trixie, say)
set -euo pipefail
usage="usage: on_release.sh SUITE PACKAGE_DIR"
here=$(cd "$(dirname "$0")" && pwd)
suite=${1:?$usage}
packages=$(cd "${2:?$usage}" && pwd)
# Inside a throwaway chroot of another release (.ci/fresh-machine's), the
# check makes one of this release in it.
here_suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ ! -e /etc/quillon-throwaway-chroot ] || [ "$here_suite" != "$suite" ]; then
	echo "== in a throwaway chroot of $suite"
	# The source package's build dependencies, for both architectures, and
	# what the suite and the checks run.
	build_depends=build-essential,cmake,debhelper,dh-apparmor,libgtest-dev,libseccomp-dev,pkg-config,dpkg-dev,fakeroot
	cross=crossbuild-essential-arm64,libc6-dev:arm64,libseccomp-dev:arm64
	tools=bubblewrap,mount,procps,python3,groff-base,file,binutils,git,lintian,autopkgtest,faketime
	"$here/in_chroot.sh" --suite "$suite" --architectures "$(dpkg --print-architecture),arm64" --include "$build_depends,$cross,$tools" \
		--copy-tree /src --copy "$packages" /packages -- /src/packaging/checks/on_release.sh "$suite" /packages
	exit
fi
export DEBIAN_FRONTEND=noninteractive
jobs=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "on_release: $*" >&2; exit 1; }
as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env env PATH=/usr/bin:/bin HOME="$work/home" "$@"; }

"$here/apt_install.sh" "$packages"

echo "== the README's test command, with warnings as errors"
# A copy of the tree, without the build folders of a tree that CI has
# built in already, open to the user whom the runner's tests run as.
cp -a /src "$work/tree"
rm -rf "$work/tree"/build*/
chmod -R go+rX "$work/tree"
command=$(sed -n 's/^    \(cmake -S \. -B build && cmake --build build -j && ctest .*\)$/\1/p' /src/README.md)
[ -n "$command" ] || fail "no test command in the README"
(cd "$work/tree" && CFLAGS=-Werror CXXFLAGS=-Werror bash -c "$command" >"$work/tests.log" 2>&1) ||
	{ tail -n 80 "$work/tests.log"; fail "the README's test command failed"; }
grep -E '^[0-9]+% tests passed' "$work/tests.log"

# The source package, unpacked and built by the user; its .debs checked.
mkdir -p "$work/home"
chown nobody:nogroup "$work/home"
build_package() { # NAME DPKG_BUILDPACKAGE_ARGUMENTS...
	local folder=$work/home/$1
	as_user mkdir "$folder"
	as_user dpkg-source --no-check -x "$(ls "$packages"/*.dsc)" "$folder/source" >/dev/null
	cp "$packages"/*.orig.tar.gz "$folder/"
	(cd "$folder/source" && as_user env DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_CFLAGS_APPEND=-Werror \
		DEB_CXXFLAGS_APPEND=-Werror dpkg-buildpackage -us -uc "${@:2}" >"$folder/build.log" 2>&1) ||
		{ tail -n 50 "$folder/build.log"; fail "dpkg-buildpackage ${*:2} failed"; }
	# The compilers' and the packaging tools' warnings. Not ours: CMake's
	# note that debhelper's usual settings went unused, and in a cross
	# build dpkg-architecture's of the native compiler and dpkg-shlibdeps'
	# of the C library's diversion of its loader (merged /usr).
	if grep -n -A3 'warning:' "$folder/build.log" | grep -v -e 'does not match CC system type' -e 'diversions involved' |
		grep 'warning:'; then
		fail "dpkg-buildpackage ${*:2} warned"
	fi
	rm -rf "$folder/source"
	"$here/check_debs.sh" "$folder"
}
echo "== the source package built as a user"
build_package native
echo "== its autopkgtest"
"$here/autopkgtest.sh" "$work/home/native"
echo "== the source package cross-built for arm64 as a user"
build_package arm64 -B -a arm64 -Pcross,nocheck
for deb in "$work/home/arm64"/*.deb; do
	[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is not for arm64"
done
echo "ok: $suite builds, tests, packages and runs the release"
