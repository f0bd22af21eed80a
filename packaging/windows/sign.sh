#!/bin/sh
# Signs a Windows program, DLL or installer in place with an Authenticode
# signature (SHA-256) by osslsigncode, dated SOURCE_DATE_EPOCH, so that a
# build signed with the same key is the same byte for byte. cpack runs it
# over the staged .exe and .dll files, makensis over the installer and its
# uninstaller.
#
# Usage: packaging/windows/sign.sh OSSLSIGNCODE KEY CERTIFICATE FILE   (KEY and CERTIFICATE in PEM)
set -eu
[ $# = 4 ] || { echo "usage: sign.sh OSSLSIGNCODE KEY CERTIFICATE FILE" >&2; exit 2; }
[ -n "${SOURCE_DATE_EPOCH:-}" ] || { echo "sign.sh: SOURCE_DATE_EPOCH is not set" >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log" "$4.signing"' EXIT
"$1" sign -key "$2" -certs "$3" -h sha256 -n "quillon tools" -time "$SOURCE_DATE_EPOCH" \
	-in "$4" -out "$4.signing" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
mv "$4.signing" "$4"
