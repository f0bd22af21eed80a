#!/bin/sh
# Replays each capture in a folder (NAME.capture) with the programs in
# BIN_DIR, through quillon-sim --replay, and compares what the run printed
# and its exit status with NAME.expected:
#
#   exit status 255
#   out: <a line of standard output>
#   err: <a line of standard error>
#
# The command is the capture's own (its "command:" line), run by sh in a
# fresh folder, with BIN_DIR first on PATH.
#
# Usage: replay_captures.sh BIN_DIR CAPTURE_DIR
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
captures=$(cd "$2" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH="$bin_dir:$PATH"
export PATH
unset QUILLON_SIM QUILLON_SIM_RECORD QUILLON_VIREO_SIM QUILLON_VIREO_SIM_RECORD

checked=0
failed=0
for capture in "$captures"/*.capture; do
	name=${capture%.capture}
	command=$(sed -n '2s/^command: //p' "$capture")
	(cd "$work" && quillon-sim --replay "$capture" sh -c "$command" >"$work/out" 2>"$work/err")
	status=$?
	{
		echo "exit status $status"
		sed 's/^/out: /' "$work/out"
		sed 's/^/err: /' "$work/err"
	} >"$work/actual"
	checked=$((checked + 1))
	if ! diff -u --label "$name.expected" --label "replayed" "$name.expected" "$work/actual"; then
		failed=$((failed + 1))
	fi
done
echo "$checked captures replayed, $failed differ"
[ "$checked" -gt 0 ] && [ "$failed" = 0 ]
