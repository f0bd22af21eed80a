#!/usr/bin/env bash
# Signs a Windows program, DLL or installer in place with an Authenticode
# signature (SHA-256) by osslsigncode, dated SOURCE_DATE_EPOCH, so that a
# build signed with the same RSA key file is the same byte for byte; then,
# where a time-stamping server is given, adds its RFC 3161 time-stamp. cpack
# runs it over the staged .exe and .dll files, makensis over the installer
# and its uninstaller.
#
# SETTINGS is the file that the configure step wrote (cmake/signing.cmake):
# the key (a PEM file, or a pkcs11: URI with the token's PKCS#11 module),
# the certificate chain (PEM), the file that holds the key's passphrase, and
# the time-stamping server, each a line. No passphrase is ever asked for on
# a terminal: osslsigncode runs in a session of its own, without one.
# A file that cannot be signed or time-stamped stays as it was, and the
# script fails after one line.
#
# Usage: packaging/windows/sign.sh OSSLSIGNCODE SETTINGS FILE
set -euo pipefail
[ $# = 3 ] || { echo "usage: sign.sh OSSLSIGNCODE SETTINGS FILE" >&2; exit 2; }
[ -n "${SOURCE_DATE_EPOCH:-}" ] || { echo "sign.sh: SOURCE_DATE_EPOCH is not set" >&2; exit 2; }
osslsigncode=$1
file=$3
{ read -r key && read -r certificate && read -r module && read -r passphrase && read -r server; } <"$2" ||
	{ echo "sign.sh: cannot read the signing settings '$2'" >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log" "$file.signing" "$file.stamped"' EXIT

# The first line that osslsigncode said of its own (not OpenSSL's error
# stack, its prompt or its last word), for the one line of a failure.
reason() {
	grep -v -E '^\s*$|^[0-9A-F]{8,}:error:|^Enter PEM pass phrase:|^Engine ".*" set\.$|^Failed$|^Connecting to ' "$log" |
		head -n 1
}

signing=(sign -h sha256 -n "quillon tools" -time "$SOURCE_DATE_EPOCH" -certs "$certificate" -key "$key")
[ -z "$module" ] || signing+=(-pkcs11module "$module")
[ -z "$passphrase" ] || signing+=(-readpass "$passphrase")
setsid -w "$osslsigncode" "${signing[@]}" -in "$file" -out "$file.signing" </dev/null >"$log" 2>&1 ||
	{ echo "sign.sh: cannot sign $(basename "$file"): $(reason)" >&2; exit 1; }
if [ -n "$server" ]; then
	setsid -w "$osslsigncode" add -ts "$server" -h sha256 -in "$file.signing" -out "$file.stamped" </dev/null >"$log" 2>&1 ||
		{ echo "sign.sh: cannot time-stamp $(basename "$file") at $server: $(reason)" >&2; exit 1; }
	mv "$file.stamped" "$file.signing"
fi
mv "$file.signing" "$file"
