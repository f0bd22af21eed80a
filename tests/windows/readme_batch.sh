#!/usr/bin/env bash
# Windows, under Wine: the batch file that README.md shows ("@echo off"
# and the indented lines after it) stops at motorswitch's failure, status
# -1, before vireoboot runs; on a healthy drive it runs on to vireoboot.
#
# Usage: readme_batch.sh README BIN_DIR WORK_DIR WINE_RUN WINE PREFIX
set -euo pipefail
readme=${1:?usage: readme_batch.sh README BIN_DIR WORK_DIR WINE_RUN WINE PREFIX}
bin=$2
work=$3
shift 3
emulator=("$@")
fail() { echo "readme_batch: $*" >&2; exit 1; }
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }

rm -rf "$work"
mkdir -p "$work"
awk '/^    @echo off\r?$/ { on = 1 } on && !/^    / { exit } on { sub(/^    /, ""); printf "%s\r\n", $0 }' "$readme" >"$work/script.bat"
grep -q 'motorswitch on' "$work/script.bat" || fail "README.md shows no batch file that runs motorswitch"

status=0
QUILLON_SIM=no-play "${emulator[@]}" "$bin/quillon-sim.exe" "$(windows_path "$work/script.bat")" >"$work/out" 2>&1 || status=$?
[ "$status" = 3 ] || fail "with PLAY up, the batch file ended with $status, not 3: $(cat "$work/out")"
grep -q 'Tape drive not on <PLAY>' "$work/out" || fail "motorswitch's failure is not shown: $(cat "$work/out")"
! grep -q 'vireo now in bootloader mode' "$work/out" || fail "vireoboot ran after motorswitch failed"

"${emulator[@]}" "$bin/quillon-sim.exe" "$(windows_path "$work/script.bat")" >"$work/out" 2>&1 ||
	fail "on a healthy drive the batch file failed: $(cat "$work/out")"
grep -q 'Success. vireo now in bootloader mode.' "$work/out" || fail "vireoboot did not run: $(cat "$work/out")"
echo "ok: the README's batch file stops at motorswitch's failure"
