#!/usr/bin/env bash
# Fuzzes the readers of outside input for a while: the capture reader and
# the simulated libraries' settings, both at once, each for SECONDS, from
# the seeds in a corpus folder of their own (the suite's captures and
# settings, and the cases found before). Needs the fuzz preset's build:
#   cmake --preset fuzz && cmake --build --preset fuzz
# A crash, a leak or a sanitizer's report fails the run; the input that
# caused it is printed and kept in BUILD/fuzz-found/TARGET/, and belongs
# in tests/fuzz/cases/TARGET/ (capture or setting) once mended, where the
# suite's ctest --preset fuzz runs it every time.
#
# Usage: tests/fuzz/run.sh [SECONDS] [BUILD]   (default 30, build-fuzz)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-30}
build=$(cd "${2:-$here/../../build-fuzz}" && pwd)
# In the build folder, which the setting's target, run on the simulator,
# shares as its current folder wherever it lies (a run has a /tmp of its
# own).
work=$build/fuzz-work
rm -rf "$work"
mkdir "$work"
trap 'rm -rf "$work"' EXIT
found=$build/fuzz-found
rm -rf "$found"

# TARGET SEED_FOLDER... : the corpus (written to as fuzzing finds inputs)
# is a copy of the seeds.
corpus() {
	mkdir -p "$work/$1"
	local folder
	for folder in "${@:2}"; do
		[ -d "$folder" ] && find "$folder" -maxdepth 1 -type f -exec cp {} "$work/$1/" \;
	done
	return 0
}
corpus capture "$here/../captures" "$here/../captures-refused" "$here/cases/capture"
corpus setting "$build/tests/fuzz/setting-seeds" "$here/cases/setting"

# TARGET NAME [RUNNER...]: fuzzes, with the log in $work/NAME.log.
fuzz() {
	local name=$1 max_len=$2
	shift 2
	mkdir -p "$found/$name"
	cd "$build"
	"$@" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=1024 -close_fd_mask=2 \
		-artifact_prefix="$found/$name/" -print_final_stats=1 "$work/$name" >"$work/$name.log" 2>&1
}
# Longer than the longest line a replay reads, and than a setting that
# can be read whole, so that both refusals are reached.
fuzz capture 70000 "$build/bin/fuzz_capture_reader" &
capture=$!
fuzz setting 40000 "$build/bin/quillon-sim" "$build/bin/fuzz_setting" &
setting=$!
status=0
for job in capture:$capture setting:$setting; do
	name=${job%%:*}
	if wait "${job##*:}"; then
		runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
		echo "fuzz $name: nothing found in ${runs:-?} runs, $seconds s"
	else
		status=1
		echo "fuzz $name: FOUND a fault:"
		grep -v '^#\|^INFO' "$work/$name.log" | tail -n 40
		for input in "$found/$name"/*; do
			[ -f "$input" ] || continue
			echo "the input, kept in $input:"
			od -c "$input" | head -n 20
		done
	fi
done
exit $status
