#!/bin/sh
# Start-up cost of "motorswitch on" against a minimal C program that makes
# the same library calls and prints the same text, built with the same
# hardening: instructions executed (valgrind's callgrind, repeatable from
# run to run) and private memory at exit (the pages no other process
# shares; the lowest of several runs without address space randomisation).
# Prints both figures and the ratios, target 1.05.
#
# Then the same for quillon-sim's capture and replay, of the program as the
# runner leaves it (the runner's own start comes before it in every mode):
# "motorswitch on" on the platform's library (the stand-ins) with a layer
# that only passes the calls on (the least a layer that sees the calls
# costs), against the same run with an empty library preloaded the same way
# (what any preloaded layer costs the loader; no target); the same with the
# capture layer, against the layer that passes the calls on, target 1.10;
# and on the simulated library replaying the capture, against the same with
# the capture's setting, target 1.10 (a replay reads the capture's lines,
# which a run on a setting does not). The bare run's figures are printed
# too.
#
# Then the time a run takes to start (Linux): "quillon-sim true" beside
# "bwrap --dev-bind / / true", target 2x, and what 200 more mounts add to
# each (in a mount namespace of the bench's own), target 2x what they add
# to bwrap's; and replays of captures of 100, 1,000 and 10,000 runs, in
# runs per second beside the capture's.
#
# What it cannot measure here it says it skips (no valgrind; a build
# without the tests, whose stand-ins the capture needs; a machine where
# the run's sandbox cannot be made). It fails when a target is missed.
#
# Usage: bench/run.sh BUILD_DIR PRIVATE_MEMORY_LIBRARY EMPTY_PRELOAD_LIBRARY FORWARD_PRELOAD_LIBRARY
#        (or: cmake --build build --target bench)
set -eu

usage="usage: bench/run.sh BUILD_DIR PRIVATE_MEMORY_LIBRARY EMPTY_PRELOAD_LIBRARY FORWARD_PRELOAD_LIBRARY"
build=${1:?$usage}
library=${2:?$usage}
empty=${3:?$usage}
forward=${4:?$usage}
tool="$build/bin/motorswitch"
baseline="$build/bin/motorswitch_baseline"
runs=5
target=1.05

unset QUILLON_SIM QUILLON_SIM_RECORD QUILLON_SIM_CAPTURE QUILLON_SIM_REPLAY QUILLON_SIM_REPLAY_STATE
# The simulated library answers inside a run only: the bench runs the
# programs inside one, as the tests do, by the run's mark.
export QUILLON_SIM_RUN=1

instructions() {
	out=$(mktemp)
	valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
	sed -n 's/^summary: *//p' "$out"
	rm -f "$out"
}

# PRELOAD, where set, goes before the bench's own library.
lowest_private() {
	best=
	out=$(mktemp)
	i=0
	while [ $i -lt $runs ]; do
		BENCH_PRIVATE_OUT=$out LD_PRELOAD=${PRELOAD:+$PRELOAD:}$library setarch "$(uname -m)" -R "$@" >/dev/null
		kib=$(cat "$out")
		if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best=$kib; fi
		i=$((i + 1))
	done
	rm -f "$out"
	echo "$best"
}

ratio() {
	awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

# What quillon-sim adds to the start of a run (Linux): the lowest mean time
# of a few rounds of 20 runs. (Not in instructions: under Valgrind the
# runner cannot make its sandbox.) The runner starts a run of its own here:
# inside one (the mark above), it would run its command in that one.
runner="env -u QUILLON_SIM_RUN $build/bin/quillon-sim"
mean_ms() { # COMMAND...
	best=
	round=0
	while [ $round -lt $runs ]; do
		start=$(date +%s%N)
		i=0
		while [ $i -lt 20 ]; do
			"$@" >/dev/null 2>&1 </dev/null
			i=$((i + 1))
		done
		ns=$((($(date +%s%N) - start) / 20))
		if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
		round=$((round + 1))
	done
	awk -v n="$best" 'BEGIN { printf "%.2f", n / 1e6 }'
}
if [ "${BENCH_TIMES:-}" = 1 ]; then
	# Inside the bench's mount namespace: the two starts, side by side.
	# shellcheck disable=SC2086 # the words of $runner
	echo "$(mean_ms $runner /usr/bin/true) $(mean_ms bwrap --dev-bind / / /usr/bin/true)"
	exit 0
fi


missed=0
libdir=$(dirname "$(find "$build/lib" -path '*quillon-sim/libquillon.so.1' -print -quit)")
layer=$libdir/capture/libquillon-sim-capture.so
platform=$build/bin/standins/full
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have_standins=false
[ -e "$platform/libquillon.so.1" ] && have_standins=true

if ! command -v valgrind >/dev/null; then
	echo "skipped: instructions and private memory (valgrind is not installed)"
else
	tool_ir=$(instructions "$tool" on)
	base_ir=$(instructions "$baseline")
	tool_private=$(lowest_private "$tool" on)
	base_private=$(lowest_private "$baseline")
	ir_ratio=$(ratio "$tool_ir" "$base_ir")
	private_ratio=$(ratio "$tool_private" "$base_private")

	printf '%-28s %14s %14s %8s\n' "" "motorswitch" "C baseline" "ratio"
	printf '%-28s %14s %14s %8s\n' "instructions (callgrind)" "$tool_ir" "$base_ir" "$ir_ratio"
	printf '%-28s %14s %14s %8s\n' "private memory (KiB)" "$tool_private" "$base_private" "$private_ratio"
	printf 'libraries motorswitch loads: %s\n' "$(ldd "$tool" | awk '{ print $1 }' | grep -v vdso | tr '\n' ' ')"
	missed=$(awk -v a="$ir_ratio" -v b="$private_ratio" -v t="$target" 'BEGIN { print (a > t || b > t) ? 1 : 0 }')
fi

# Capture and replay.
if ! command -v valgrind >/dev/null || ! $have_standins; then
	echo "skipped: the capture's and the replay's instructions (they need valgrind and the platform's stand-ins, built with the tests)"
else
	# Runs enough for each replayed run to have one of its own.
	# shellcheck disable=SC2016 # $0 is for the inner shell
	env -u QUILLON_SIM_RUN LD_LIBRARY_PATH="$platform" "$build/bin/quillon-sim" --capture "$work/run.capture" \
		sh -c 'for i in 1 2 3 4 5 6 7 8; do "$0" on; done' "$tool" >/dev/null
	setting=$(sed -n '/^quillon [0-9]* setting: QUILLON_SIM=/{s///p;q}' "$work/run.capture")
	printf 'quillon-sim capture 2\n' >"$work/new.capture"
	: >"$work/state"

	# The environment of each mode, for env.
	bare="LD_LIBRARY_PATH=$platform"
	captured="LD_LIBRARY_PATH=$platform QUILLON_SIM_CAPTURE=$work/new.capture"
	simulated="LD_LIBRARY_PATH=$libdir QUILLON_SIM=$setting"
	replayed="LD_LIBRARY_PATH=$libdir QUILLON_SIM_REPLAY=$work/run.capture QUILLON_SIM_REPLAY_STATE=$work/state"

	# mode_figures VARIABLES [PRELOAD]: instructions, then private memory.
	mode_figures() {
		preload=${2:-}
		# shellcheck disable=SC2086 # the words of $1 are the variables
		env $1 ${preload:+LD_PRELOAD=$preload} valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
			"$tool" on >/dev/null 2>&1
		ir=$(sed -n 's/^summary: *//p' "$work/callgrind.out")
		# shellcheck disable=SC2163,SC2086 # as above
		kib=$(export $1; PRELOAD=$preload lowest_private "$tool" on)
		echo "$ir $kib"
	}

	# Prints the figures; true when a ratio is above the target (none: "-").
	compare() { # NAME FIGURES AGAINST_NAME AGAINST_FIGURES TARGET
		# shellcheck disable=SC2086 # each figures word: instructions, KiB
		set -- "$1" $2 "$3" $4 "$5"
		printf '%-28s %14s %14s %8s %8s\n' "$1 instructions" "$2" "$5 ($4)" "$(ratio "$2" "$5")" "$7"
		printf '%-28s %14s %14s %8s %8s\n' "$1 private KiB" "$3" "$6 ($4)" "$(ratio "$3" "$6")" "$7"
		[ "$7" != - ] || return 1
		awk -v a="$(ratio "$2" "$5")" -v b="$(ratio "$3" "$6")" -v t="$7" 'BEGIN { exit !(a > t || b > t) }'
	}

	bare_figures=$(mode_figures "$bare")
	preloaded_figures=$(mode_figures "$bare" "$empty")
	forwarded_figures=$(mode_figures "$bare" "$forward")
	captured_figures=$(mode_figures "$captured" "$layer")
	simulated_figures=$(mode_figures "$simulated")
	replayed_figures=$(mode_figures "$replayed")
	printf '\n%-28s %14s %14s %8s %8s\n' "" "run" "against" "ratio" "target"
	compare preloaded "$preloaded_figures" bare "$bare_figures" - || :
	compare forwarded "$forwarded_figures" preloaded "$preloaded_figures" - || :
	# The capture's own cost: beside a layer that sees the same calls and only
	# passes them on.
	compare captured "$captured_figures" forwarded "$forwarded_figures" 1.10 && missed=1
	compare replayed "$replayed_figures" simulated "$simulated_figures" 1.10 && missed=1

fi

# COUNT COMMAND...: runs COMMAND in a mount namespace of the bench's own
# with COUNT more mounts in it; a user's, in a user namespace that maps the
# user to itself again, so that the runner makes a user's run.
with_mounts() {
	count=$1
	shift
	# shellcheck disable=SC2016 # for the inner shell
	mounts='i=0; while [ $i -lt "$0" ]; do mkdir "$1/$i" && mount -t tmpfs bench "$1/$i" || exit 1; i=$((i + 1)); done'
	mkdir -p "$work/mounts"
	if [ "$(id -u)" = 0 ]; then
		unshare -m --propagation private sh -c "$mounts; shift; exec \"\$@\"" "$count" "$work/mounts" "$@"
	else
		unshare -rm --propagation private sh -c "$mounts; u=\$2; g=\$3; shift 3;
			exec unshare -U --map-user=\"\$u\" --map-group=\"\$g\" \"\$@\"" \
			"$count" "$work/mounts" "$(id -u)" "$(id -g)" "$@"
	fi
	rm -rf "$work/mounts"
}

if ! $runner /usr/bin/true 2>/dev/null || ! command -v bwrap >/dev/null ||
	! with_mounts 0 true 2>/dev/null; then
	echo "skipped: the start of a run (the run's sandbox, or a mount namespace of the bench's own, cannot be made here)"
else
	printf '\n%-34s %12s %12s %8s %8s\n' "start (ms)" "quillon-sim" "bwrap" "ratio" "target"
	# shellcheck disable=SC2046 # two figures each
	set -- $(with_mounts 0 env BENCH_TIMES=1 sh "$0" "$@") $(with_mounts 200 env BENCH_TIMES=1 sh "$0" "$@")
	start_ratio=$(ratio "$1" "$2")
	sim_added=$(awk -v a="$3" -v b="$1" 'BEGIN { printf "%.2f", a - b }')
	bwrap_added=$(awk -v a="$4" -v b="$2" 'BEGIN { printf "%.2f", a - b }')
	added_ratio=$(awk -v a="$sim_added" -v b="$bwrap_added" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
	printf '%-34s %12s %12s %8s %8s\n' "true" "$1" "$2" "$start_ratio" 2.00
	printf '%-34s %12s %12s %8s\n' "true, 200 more mounts" "$3" "$4" "$(ratio "$3" "$4")"
	printf '%-34s %12s %12s %8s %8s\n' "added by the 200 mounts" "$sim_added" "$bwrap_added" "$added_ratio" 2.00
	# shellcheck disable=SC2086 # the words of $runner
	printf '%-34s %12s\n' "--no-namespace true" "$(mean_ms $runner --no-namespace /usr/bin/true)"
	printf '%-34s %12s\n' "motorswitch on alone" "$(mean_ms "$tool" on)"
	# /usr/bin/true, not the shell's built-in, which starts nothing.
	printf '%-34s %12s\n' "true alone" "$(mean_ms /usr/bin/true)"
	awk -v a="$start_ratio" -v b="$added_ratio" 'BEGIN { exit !(a > 2 || b > 2) }' && missed=1
fi

# Replays that scale: a capture of a script of N runs, and its replay, in
# runs per second.
if ! $have_standins || ! $runner /usr/bin/true 2>/dev/null; then
	echo "skipped: replays of long captures (they need the platform's stand-ins, built with the tests, and the run's sandbox)"
else
	printf '\n%-34s %12s %12s %8s\n' "runs per second" "captured" "replayed" "ratio"
	# shellcheck disable=SC2016 # for the inner shell
	script='i=0; while [ $i -lt "$1" ]; do "$0" on >/dev/null; i=$((i + 1)); done'
	for n in 100 1000 10000; do
		start=$(date +%s%N)
		env -u QUILLON_SIM_RUN LD_LIBRARY_PATH="$platform" "$build/bin/quillon-sim" --capture "$work/long.capture" \
			sh -c "$script" "$tool" "$n"
		captured=$(awk -v n="$n" -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
		start=$(date +%s%N)
		$runner --replay "$work/long.capture" sh -c "$script" "$tool" "$n"
		replayed=$(awk -v n="$n" -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
		printf '%-34s %12s %12s %8s\n' "$n runs" "$captured" "$replayed" "$(ratio "$replayed" "$captured")"
	done
fi

if [ "$missed" = 1 ]; then
	echo "bench: missed a target" >&2
	exit 1
fi
echo "targets met"
