#!/usr/bin/env bash
# Upgrades from the previous layout of the .debs, in which the simulated
# libraries were libquillon1-sim and libquillon-vireo1-sim, installed in the
# system's library folder and providing the platform's libquillon1 and
# libquillon-vireo1 (OLD_DIR: the packages of that layout, built with
# old_release.sh), to today's (NEW_DIR), the two ways users upgrade:
#  1. apt install of today's .debs over the old ones;
#  2. apt full-upgrade from a repository that holds today's packages.
# Each way removes both -sim packages and leaves no simulated library on
# the system's library path: the bare tools say that they cannot load the
# platform's libraries, and quillon-sim runs them on the simulated ones.
# It runs in a throwaway chroot (in_chroot.sh). Needs root and mmdebstrap.
#
# Usage: packaging/checks/upgrade.sh OLD_DIR NEW_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: upgrade.sh OLD_DIR NEW_DIR"
old=$(cd "${1:?$usage}" && pwd)
new=$(cd "${2:?$usage}" && pwd)
if [ ! -e /etc/quillon-throwaway-chroot ]; then
	echo "== in a throwaway chroot"
	"$here/in_chroot.sh" --include dpkg-dev --copy "$here" /checks --copy "$old" /old --copy "$new" /new \
		-- /checks/upgrade.sh /old /new
	exit
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt_run() { apt-get -y -q --no-install-recommends "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }; }
fail() { echo "upgrade: $*" >&2; exit 1; }
installed() {
	local status
	status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null) || return 1
	[[ $status == ii* ]]
}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
version=$(dpkg-deb -f "$(ls "$new"/quillon-tools_*.deb)" Version)

install_old() {
	apt_run install "$old"/quillon-tools_*.deb "$old"/libquillon1-sim_*.deb "$old"/libquillon-vireo1-sim_*.deb \
		"$old"/libquillon-dev_*.deb
	installed libquillon1-sim && [ -e "/usr/lib/$multiarch/libquillon.so.1" ] || fail "the old layout did not install"
	motorswitch on >/dev/null || fail "the old layout's bare motorswitch did not run on its simulated library"
}

upgraded() { # HOW
	for package in libquillon1-sim libquillon-vireo1-sim; do
		! installed "$package" || fail "$1: $package is still installed"
	done
	[ "$(dpkg-query -W -f='${Version}' quillon-tools)" = "$version" ] || fail "$1: quillon-tools is not $version"
	installed quillon-sim || fail "$1: quillon-sim is not installed"
	left=$(find /lib/ /usr/lib/ -maxdepth 2 -name 'libquillon*' 2>/dev/null || true)
	[ -z "$left" ] || fail "$1: simulated libraries on the library path: $left"
	ldconfig
	cached=$(ldconfig -p | grep quillon || true)
	[ -z "$cached" ] || fail "$1: the library cache lists: $cached"
	status=0
	motorswitch on >"$work/out" 2>&1 || status=$?
	[ "$status" = 255 ] && grep -q '^motorswitch: cannot load libquillon.so.1: ' "$work/out" ||
		fail "$1: bare motorswitch on exited $status: $(cat "$work/out")"
	quillon-sim motorswitch on >"$work/out" 2>&1 || fail "$1: quillon-sim motorswitch on: $(cat "$work/out")"
	echo "ok: $1 removes the old -sim packages; the bare tools need the platform's libraries"
}

# A throwaway chroot that other checks used first: none of the packages.
# dpkg-query fails when no package matches.
leftover=$({ dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 'quillon*' 'libquillon*' 2>/dev/null || true; } |
	awk '$1 ~ /^.i/ {print $2}')
if [ -n "$leftover" ]; then
	# shellcheck disable=SC2086
	apt_run purge $leftover
fi

echo "== apt install of today's .debs over the previous layout"
install_old
apt_run install "$new"/quillon-tools_*.deb "$new"/quillon-sim_*.deb "$new"/quillon-sim-libs_*.deb
upgraded "apt install"

echo "== apt full-upgrade from a repository, from the previous layout"
apt_run purge quillon-tools quillon-sim quillon-sim-libs
install_old
mkdir -p /repo
cp "$new"/*.deb /repo/
(cd /repo && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
echo "deb [trusted=yes] file:/repo ./" >/etc/apt/sources.list.d/quillon-tools.list
apt_run update
# As apt does by default (the chroot's own setting leaves them out), with
# recommends: quillon-tools' bring quillon-sim in place of the -sim
# packages that it breaks.
apt_run -o APT::Install-Recommends=true full-upgrade
upgraded "apt full-upgrade"
