#!/usr/bin/env bash
# Runs the source package's autopkgtest (debian/tests) against its .debs,
# as Debian's CI would, in a throwaway chroot (in_chroot.sh) that
# autopkgtest's null runner installs the test dependencies into. Needs
# root and mmdebstrap.
#
# Usage: packaging/checks/autopkgtest.sh PACKAGE_DIR   (the .dsc and the .debs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
packages=$(cd "${1:?usage: autopkgtest.sh PACKAGE_DIR}" && pwd)
if [ ! -e /etc/quillon-throwaway-chroot ]; then
	echo "== in a throwaway chroot"
	"$here/in_chroot.sh" --include autopkgtest,dpkg-dev --copy "$here" /checks --copy "$packages" /packages \
		-- /checks/autopkgtest.sh /packages
	exit
fi
# A throwaway chroot that another check made holds no autopkgtest yet.
if ! command -v autopkgtest >/dev/null; then
	DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends autopkgtest >/dev/null
fi
debs=()
for deb in "$packages"/*.deb; do
	[[ $deb == *-dbgsym_* ]] || debs+=("$deb")
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
autopkgtest --no-built-binaries "$packages"/*.dsc "${debs[@]}" -- null >"$log" 2>&1 || { cat "$log"; exit 1; }
sed -n '/@@@@ summary/,$p' "$log" | grep -E ' (PASS|FAIL|SKIP)'
