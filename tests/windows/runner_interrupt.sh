#!/usr/bin/env bash
# Windows, under Wine: Ctrl-C in the middle of a request reaches the
# command that quillon-sim runs, a program or a batch file, and the runner
# exits with Windows' status for an interrupt, STATUS_CONTROL_C_EXIT
# (0xC000013A, whose low byte, 58, is what Wine passes on), never with 0:
# also for a batch file that says 0 after the interrupted request, should
# cmd go on (Windows' cmd asks first; Wine's now ends, now goes on, and then
# even takes "vireoboot && ..." the wrong way). The runner's folder of simulated DLLs holds stand-ins whose request
# takes 20 seconds. The SIGINT goes to the whole process group, as a
# terminal's Ctrl-C does.
#
# Usage: runner_interrupt.sh BIN_DIR STANDIN_DIR WORK_DIR WINE_RUN WINE PREFIX
set -euo pipefail
bin=${1:?usage: runner_interrupt.sh BIN_DIR STANDIN_DIR WORK_DIR WINE_RUN WINE PREFIX}
standins=$2
work=$3
shift 3
emulator=("$@")
fail() { echo "runner_interrupt: $*" >&2; exit 1; }
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }

rm -rf "$work"
mkdir -p "$work/bin" "$work/simulator"
cp "$bin"/quillon-sim.exe "$bin"/motorswitch.exe "$bin"/vireoboot.exe "$work/bin/"
cp "$standins"/quillon.dll "$standins"/quillon-vireo.dll "$work/simulator/"
printf '@vireoboot\r\n@exit /b 0\r\n' >"$work/request.bat"
log=$work/calls.log
export PLATFORM_STANDIN_LOG
PLATFORM_STANDIN_LOG=$(windows_path "$log")

# Uninterrupted, each run succeeds: the stand-ins answer.
for command in "vireoboot" "motorswitch on" "$(windows_path "$work/request.bat")"; do
	# shellcheck disable=SC2086
	"${emulator[@]}" "$work/bin/quillon-sim.exe" $command >"$work/out" 2>&1 ||
		fail "quillon-sim $command failed uninterrupted: $(cat "$work/out")"
done

# Wine, on a busy machine, now and then kills a program outright (SIGKILL,
# 137) rather than deliver the event: such a run is tried once more; any
# other status but the interrupt's fails at once.
interrupted() { # COMMAND: quillon-sim's exit status, the command interrupted inside its request
	local pid status
	rm -f "$log"
	# shellcheck disable=SC2086
	PLATFORM_STANDIN_DELAY=20 setsid "${emulator[@]}" "$work/bin/quillon-sim.exe" $1 >"$work/out" 2>&1 &
	pid=$!
	for _ in $(seq 300); do
		grep -q 'platform \(quill_tap_motor_on\|vireo_plugin_control_msg\)' "$log" 2>/dev/null && break
		sleep 0.1
	done
	grep -q 'platform \(quill_tap_motor_on\|vireo_plugin_control_msg\)' "$log" ||
		fail "quillon-sim $1: the request was not made"
	kill -INT -- "-$pid"
	status=0
	wait "$pid" || status=$?
	echo "$status"
}
for command in "vireoboot" "motorswitch on" "$(windows_path "$work/request.bat")"; do
	status=$(interrupted "$command")
	[ "$status" = 137 ] && status=$(interrupted "$command")
	[ "$status" = 58 ] || fail "quillon-sim $command interrupted inside the request exited $status: $(cat "$work/out")"
	echo "ok: quillon-sim $command, interrupted, exited $status"
done
rm -rf "$work"
