#!/bin/sh
# Builds stand-ins for the platform's own library packages, libquillon1 and
# libquillon-vireo1 (version 1.5.0), the way the platform ships them: the
# library in the multiarch directory, ldconfig by trigger.
#
# Usage: tests/standins/build_debs.sh OUTPUT_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
include=$here/../../include
out=${1:?usage: build_debs.sh OUTPUT_DIR}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=1.5.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

for lib in quillon quillon-vireo; do
	package=lib${lib}1
	root=$work/$package
	mkdir -p "$root/DEBIAN" "$root/usr/lib/$multiarch" "$root/usr/share/doc/$package"
	cc -shared -fPIC -O2 -I"$include" -Wl,-soname,lib$lib.so.1 \
		-o "$root/usr/lib/$multiarch/lib$lib.so.$version" "$here/standin_$(echo $lib | tr - _).c"
	ln -s "lib$lib.so.$version" "$root/usr/lib/$multiarch/lib$lib.so.1"
	echo "Stand-in for the platform's $package, for package tests." >"$root/usr/share/doc/$package/copyright"
	echo "activate-noawait ldconfig" >"$root/DEBIAN/triggers"
	cat >"$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: $arch
Maintainer: quillon tools developers <dev@quillon-tools.invalid>
Depends: libc6
Section: libs
Priority: optional
Description: platform lib$lib.so.1 (stand-in for package tests)
 Plays the platform's own library in the package tests.
CONTROL
	dpkg-deb --root-owner-group --build "$root" "$out/${package}_${version}_$arch.deb" >/dev/null
done
