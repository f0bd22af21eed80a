#!/bin/sh
# Replays each capture in a folder (NAME.capture) with the programs in
# BIN_DIR, through quillon-sim --replay, and compares what the run printed
# and its exit status with NAME.expected:
#
#   exit status 255
#   out: <a line of standard output>
#   err: <a line of standard error>
#
# A capture is data, never a command: what is replayed is NAME.commands,
# the maintainer's own list of the runs (one a line), or else the
# capture's "command:" line, and only where each is one of our programs
# with plain words for arguments (letters, digits and ._=-); anything else
# fails the case unrun. The runs are started one after the other, with
# BIN_DIR first on PATH, in a fresh folder.
#
# With an emulator (qemu-user for another architecture, which runs one
# program and cannot follow the runner into the programs it starts), each
# run is started through it on the simulated libraries in SIM_LIB_DIR,
# with the replay's variables set as the runner sets them.
#
# Usage: replay_captures.sh BIN_DIR CAPTURE_DIR [SIM_LIB_DIR EMULATOR...]
set -u
bin_dir=$(cd "$1" && pwd) || exit 1
captures=$(cd "$2" && pwd) || exit 1
shift 2
sim_lib_dir=""
if [ $# -gt 0 ]; then
	sim_lib_dir=$(cd "$1" && pwd) || exit 1
	shift
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH="$bin_dir:$PATH"
export PATH
unset QUILLON_SIM QUILLON_SIM_RECORD QUILLON_VIREO_SIM QUILLON_VIREO_SIM_RECORD

checked=0
failed=0
for capture in "$captures"/*.capture; do
	name=${capture%.capture}
	checked=$((checked + 1))
	if [ -f "$name.commands" ]; then
		cp "$name.commands" "$work/commands"
	else
		sed -n '2s/^command: //p' "$capture" >"$work/commands"
	fi
	if [ ! -s "$work/commands" ] ||
		grep -qvxE '(motorswitch|vireoboot)( [A-Za-z0-9._=-]+)*' "$work/commands"; then
		echo "$name: refused, not our programs with plain arguments: $(cat "$work/commands")"
		failed=$((failed + 1))
		continue
	fi
	# Each line's words, split as they stand: plain, as checked above.
	if [ -z "$sim_lib_dir" ]; then
		# shellcheck disable=SC2016 # for the inner shell
		(cd "$work" && quillon-sim --replay "$capture" \
			sh -c 'set -f; status=0; while read -r line; do $line; status=$?; done <"$0"; exit $status' \
			"$work/commands" >"$work/out" 2>"$work/err")
		status=$?
	else
		: >"$work/state"
		: >"$work/out"
		: >"$work/err"
		status=0
		set -f
		while read -r program arguments; do
			# shellcheck disable=SC2086 # the line's plain words
			(cd "$work" && "$@" -E QUILLON_SIM_RUN=1 -E "LD_LIBRARY_PATH=$sim_lib_dir" \
				-E "QUILLON_SIM_REPLAY=$capture" -E "QUILLON_SIM_REPLAY_STATE=$work/state" \
				"$bin_dir/$program" $arguments) >>"$work/out" 2>>"$work/err" </dev/null
			status=$?
		done <"$work/commands"
		set +f
	fi
	{
		echo "exit status $status"
		sed 's/^/out: /' "$work/out"
		sed 's/^/err: /' "$work/err"
	} >"$work/actual"
	if ! diff -u --label "$name.expected" --label "replayed" "$name.expected" "$work/actual"; then
		failed=$((failed + 1))
	fi
done
echo "$checked captures replayed, $failed differ"
[ "$checked" -gt 0 ] && [ "$failed" = 0 ]
