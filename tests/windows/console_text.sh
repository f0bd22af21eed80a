#!/usr/bin/env bash
# Windows, under Wine: the lines that the runner and the simulated
# libraries write to a console read right whatever its code page, here
# 437, in which UTF-8 bytes would show as other letters ("Jürgen" as
# "JÃ¼rgen"): they go to the console as text, not bytes. The program runs
# in a pseudo-terminal (script), where Wine gives it a console and shows
# that console's text in UTF-8; the control, a program that writes the
# same letters as UTF-8 bytes, must come out wrong, or the check could not
# tell.
#
# Usage: console_text.sh BIN_DIR WINE_RUN WINE PREFIX
set -euo pipefail
bin=${1:?usage: console_text.sh BIN_DIR WINE_RUN WINE PREFIX}
shift
fail() { echo "console_text: $*" >&2; exit 1; }
command -v script >/dev/null || { echo "console_text: no script(1) here" >&2; exit 77; }
windows_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
emulator=$(printf '%q ' "$@")

# in_console COMMAND: what cmd /c "chcp 437 & COMMAND" shows in a console,
# without the terminal's control sequences and carriage returns.
in_console() {
	local shown
	shown=$(script -qec "$emulator cmd /c \"chcp 437 >nul & $1\"" /dev/null </dev/null 2>&1) || :
	sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' <<<"$shown"
}

runner=$(windows_path "$bin/quillon-sim.exe")
motorswitch=$(windows_path "$bin/motorswitch.exe")
shown=$(in_console "$runner --replay C:\\Jürgen\\none.capture $motorswitch on")
[[ $shown == *"cannot read the capture 'C:\\Jürgen\\none.capture'"* ]] ||
	fail "the runner's line does not read right in a console: $shown"
shown=$(in_console "set QUILLON_SIM=grün& $runner $motorswitch on")
[[ $shown == *"QUILLON_SIM: unknown scenario 'grün'"* ]] ||
	fail "the simulated library's line does not read right in a console: $shown"
# The control: print_args writes its arguments as UTF-8 bytes, which the
# console reads in 437.
shown=$(in_console "$(windows_path "$bin/print_args.exe") Jürgen")
[[ $shown == *"[J"*"rgen]"* && $shown != *"[Jürgen]"* ]] ||
	fail "bytes written to the console read right too, or not at all: this check cannot tell ($shown)"
echo "console_text: the runner's and the simulated library's lines read right in a console of code page 437"
