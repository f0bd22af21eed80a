#!/usr/bin/env bash
# piuparts on the .debs of this machine's architecture (all but the
# AppArmor profile's, which needs a later release): installed together
# into a minimal chroot of this machine's Debian release, checked there
# by adequate (a library not found, an undefined symbol, a broken link),
# purged, and the chroot compared with what it was before: nothing left
# behind, nothing changed. The chroot's base is made by mmdebstrap from
# this machine's apt sources; piuparts unpacks its own copy of it and
# removes it afterwards. Nothing on this machine changes. Needs root,
# piuparts, adequate and mmdebstrap.
#
# Usage: packaging/checks/piuparts.sh PACKAGE_DIR
set -euo pipefail
packages=$(cd "${1:?usage: piuparts.sh PACKAGE_DIR}" && pwd)
for tool in piuparts adequate mmdebstrap; do
	command -v "$tool" >/dev/null || { echo "piuparts.sh: needs $tool (apt-get install $tool)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg --print-architecture)
mirror=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $suite" 'Identifier: Packages' | head -n 1)
[ -n "$mirror" ] || { echo "piuparts.sh: no apt source of $suite on this machine" >&2; exit 1; }
names=(quillon-tools quillon-sim quillon-sim-libs quillon-sim-dev)
debs=()
for package in "${names[@]}"; do
	deb=$(ls "$packages/${package}_"*"_$arch.deb")
	debs+=("$deb")
done
mmdebstrap --quiet --variant=minbase "$suite" "$work/base.tar.gz" "$mirror" >"$work/mmdebstrap.log" 2>&1 ||
	{ cat "$work/mmdebstrap.log" >&2; exit 1; }
if ! piuparts --basetgz="$work/base.tar.gz" --distribution="$suite" --mirror="$mirror" --fail-if-inadequate \
	--log-file="$work/piuparts.log" "${debs[@]}" >/dev/null 2>&1; then
	grep -E 'ERROR|FAIL' "$work/piuparts.log" >&2 || tail -n 30 "$work/piuparts.log" >&2
	exit 1
fi
grep -q 'Running adequate' "$work/piuparts.log" || { echo "piuparts.sh: piuparts ran no adequate" >&2; exit 1; }
echo "ok: piuparts on $suite: ${names[*]} installed, adequate found nothing, purged without a trace"
