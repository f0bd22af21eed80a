#!/bin/sh
# Runs a Windows program under Wine: the emulator of the Windows builds, so
# that ctest runs the tests (and they the programs) through it.
#
# Usage: wine-run.sh WINE PROGRAM [ARGUMENTS...]
#
# The first run in a prefix (WINEPREFIX, or ~/.wine) creates it, and every
# run makes sure a persistent wineserver serves it. Programs started in
# quick succession, as the tests start them, then never meet a prefix that
# is still being made, or a wineserver that is starting or shutting down.
# A lock next to the prefix keeps parallel runs from doing either twice.
set -e
wine=$1
shift
export WINEDEBUG="${WINEDEBUG:--all}"
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$(dirname "$prefix")"
(
	flock 9
	# None of Wine's programs may keep the lock open: the server stays.
	if [ ! -f "$prefix/system.reg" ]; then
		# wineboot returns before the prefix is made; the server ends
		# only after that.
		wineboot --init </dev/null >/dev/null 2>&1 9>&-
		wineserver --wait 9>&-
	fi
	# Exit status 2: a wineserver runs already.
	wineserver --persistent </dev/null >/dev/null 2>&1 9>&- || [ $? = 2 ]
	# Wine's services start with the first program that needs them and
	# keep its standard streams open. Started here, they hold none of the
	# caller's: ctest reads a test's output to its end.
	"$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
) 9>"$prefix.lock"
exec "$wine" "$@"
