#!/usr/bin/env bash
# Checks the Debian packages of a release build: lintian --pedantic finds
# nothing to say of the .changes (the source package, the .debs and their
# -dbgsym packages) but what the packages override with a reason; every
# packaged program and library is stripped, built with the distribution's
# hardening (full RELRO with immediate binding, PIE programs, fortified
# functions), carries no library path and has its debug information in a
# -dbgsym package.
#
# Usage: packaging/checks/check_debs.sh PACKAGE_DIR
set -euo pipefail
packages=$(cd "${1:?usage: check_debs.sh PACKAGE_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_debs: $*" >&2; exit 1; }

echo "== lintian --pedantic --display-info"
status=0
# The releases are built on the oldest Debian release supported, whose
# lintian may know an older policy than the one the package follows;
# the later releases' lintian checks that.
report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic --suppress-tags newer-standards-version \
	"$packages"/*.changes 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[ -z "$report" ] || echo "$report"
[ "$status" -eq 0 ] && [ -z "$report" ] || fail "lintian found something to say"

echo "== hardening"
debug_ids=$(for ddeb in "$packages"/*-dbgsym_*.deb; do dpkg-deb -c "$ddeb"; done |
	sed -n 's|.*/usr/lib/debug/\.build-id/\([0-9a-f]*\)/\([0-9a-f]*\)\.debug$|\1\2|p')
checked=0
for deb in "$packages"/*.deb; do
	[[ $deb == *-dbgsym_* ]] && continue
	dir=$work/$(basename "$deb" .deb)
	dpkg-deb -x "$deb" "$dir"
	while IFS= read -r file; do
		[ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
		name=${file#"$dir"}
		header=$(readelf -h -d -l -S -W "$file")
		grep -q 'GNU_RELRO' <<<"$header" || fail "$name: no RELRO"
		grep -q 'FLAGS.*BIND_NOW' <<<"$header" || fail "$name: no immediate binding (-z now)"
		grep -q -E 'R(UN)?PATH' <<<"$header" && fail "$name: has a library path"
		grep -q ' \.symtab ' <<<"$header" && fail "$name: not stripped"
		symbols=$(readelf --dyn-syms -W "$file")
		grep -q '__[a-z]*_chk' <<<"$symbols" || fail "$name: no fortified functions"
		id=$(readelf -n "$file" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
		[ -n "$id" ] && grep -qx "$id" <<<"$debug_ids" || fail "$name: no debug information in a -dbgsym package (build ID '$id')"
		if [[ $name == /usr/bin/* ]]; then
			grep -q 'Type:.*DYN' <<<"$header" || fail "$name: not a position-independent executable"
		fi
		checked=$((checked + 1))
		echo "ok: $name"
	done < <(find "$dir" -type f)
done
[ "$checked" -eq 6 ] || fail "expected 3 programs, 2 libraries and the capture layer, checked $checked files"
