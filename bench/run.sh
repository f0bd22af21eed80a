#!/bin/sh
# Start-up cost of "motorswitch on" against a minimal C program that makes
# the same library calls and prints the same text, built with the same
# hardening: instructions executed (valgrind's callgrind, repeatable from
# run to run) and private memory at exit (the pages no other process
# shares; the lowest of several runs without address space randomisation).
# Prints both figures and the ratios, and fails when a ratio is above the
# target, 1.05.
#
# Usage: bench/run.sh BUILD_DIR PRIVATE_MEMORY_LIBRARY
#        (or: cmake --build build --target bench)
set -eu

build=${1:?usage: bench/run.sh BUILD_DIR PRIVATE_MEMORY_LIBRARY}
library=${2:?usage: bench/run.sh BUILD_DIR PRIVATE_MEMORY_LIBRARY}
tool="$build/bin/motorswitch"
baseline="$build/bin/motorswitch_baseline"
runs=5
target=1.05

command -v valgrind >/dev/null || { echo "bench: valgrind is needed" >&2; exit 2; }
unset QUILLON_SIM QUILLON_SIM_RECORD

instructions() {
	out=$(mktemp)
	valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>&1
	sed -n 's/^summary: *//p' "$out"
	rm -f "$out"
}

lowest_private() {
	best=
	out=$(mktemp)
	i=0
	while [ $i -lt $runs ]; do
		BENCH_PRIVATE_OUT=$out LD_PRELOAD=$library setarch "$(uname -m)" -R "$@" >/dev/null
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
if [ "$missed" = 1 ]; then
	echo "bench: missed the target: each ratio $target or less" >&2
	exit 1
fi
echo "target met: each ratio $target or less"
