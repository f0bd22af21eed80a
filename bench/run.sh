#!/bin/sh
# Start-up cost of "motorswitch on" against a minimal C program that makes
# the same library calls and prints the same text: instructions executed
# (valgrind's callgrind, repeatable from run to run) and peak resident
# memory (the lowest of several runs). Prints both figures and the ratios;
# the aim is 1.05 or less for each.
#
# Usage: bench/run.sh BUILD_DIR      (or: cmake --build build --target bench)
set -eu

build=${1:?usage: bench/run.sh BUILD_DIR}
tool="$build/bin/motorswitch"
baseline="$build/bin/motorswitch_baseline"
peak_rss="$build/bin/peak_rss"
runs=5

command -v valgrind >/dev/null || { echo "bench: valgrind is needed" >&2; exit 2; }
unset QUILLON_SIM QUILLON_SIM_RECORD

instructions() {
	out=$(mktemp)
	valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
	sed -n 's/^summary: *//p' "$out"
	rm -f "$out"
}

lowest_rss() {
	best=
	i=0
	while [ $i -lt $runs ]; do
		kib=$("$peak_rss" "$@" 2>&1 >/dev/null)
		if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best=$kib; fi
		i=$((i + 1))
	done
	echo "$best"
}

ratio() {
	awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'
}

tool_ir=$(instructions "$tool" on)
base_ir=$(instructions "$baseline")
tool_rss=$(lowest_rss "$tool" on)
base_rss=$(lowest_rss "$baseline")

printf '%-28s %14s %14s %8s\n' "" "motorswitch" "C baseline" "ratio"
printf '%-28s %14s %14s %8s\n' "instructions (callgrind)" "$tool_ir" "$base_ir" "$(ratio "$tool_ir" "$base_ir")"
printf '%-28s %14s %14s %8s\n' "peak resident memory (KiB)" "$tool_rss" "$base_rss" "$(ratio "$tool_rss" "$base_rss")"
printf 'target: each ratio 1.05 or less\n'
printf 'libraries motorswitch loads: %s\n' "$(ldd "$tool" | awk '{ print $1 }' | grep -v vdso | tr '\n' ' ')"
