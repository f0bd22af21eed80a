#!/bin/sh
# Runs a Windows program under Wine: the emulator of the Windows builds, so
# that ctest runs the tests (and they the programs) through it.
#
# Usage: wine-run.sh WINE PREFIX PROGRAM [ARGUMENTS...]
#
# Every run uses the Wine prefix PREFIX (the build folder's own, set by the
# toolchain file), whatever WINEPREFIX the caller has, and a UTF-8 locale,
# whatever the caller's locale is. The first run in a prefix creates it,
# and every run makes sure a wineserver serves it that stays up to a minute
# after its last program ends. Programs started in quick succession, as
# the tests start them, then never meet a prefix that is still being made,
# or a wineserver that is starting or shutting down; and one left behind
# by a run that stopped early ends by itself. A lock next to the prefix
# keeps parallel runs from doing either twice.
#
# With QUILLON_WINE_TEMPLATE naming a prefix that this user made before
# and that no wineserver serves (CI makes one at its start), a prefix not
# yet there is made as a copy of it: Wine takes over ten seconds to make
# one, most of them waiting, and the copy is the same prefix.
set -e
wine=$1
prefix=$2
shift 2
# With address space randomisation, now and then a new Wine process finds
# the addresses it reserves taken and dies at its start, and CreateProcess
# fails with "Internal error" (1359): about one start in a few thousand on a
# busy machine. Wine and the programs it starts run without it here.
if [ -z "${QUILLON_WINE_NORANDOM:-}" ] && command -v setarch >/dev/null; then
	QUILLON_WINE_NORANDOM=1 exec setarch "$(uname -m)" -R "$0" "$wine" "$prefix" "$@"
fi
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# Shortcuts that an installer makes stay in the prefix: Wine's menu
# builder would copy them into the home folder's desktop menus.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Wine converts file names and the environment with the locale's character
# set; the tests use names and settings in UTF-8.
unset LANGUAGE
export LC_ALL=C.UTF-8
mkdir -p "$(dirname "$prefix")"
(
	flock 9
	# None of Wine's programs may keep the lock open: the server stays.
	template=${QUILLON_WINE_TEMPLATE:-}
	if [ -f "$prefix/system.reg" ]; then
		: # made before
	elif [ ! -e "$prefix" ] && [ -n "$template" ] && [ -f "$template/system.reg" ] && [ -O "$template" ]; then
		cp -a "$template" "$prefix"
	else
		# wineboot returns before the prefix is made; the server ends
		# only after that.
		setsid -w wineboot --init </dev/null >/dev/null 2>&1 9>&-
		wineserver --wait 9>&-
	fi
	# Exit status 2: a wineserver runs already.
	# The server and Wine's services run in a session of their own: a
	# Ctrl-C to the caller's process group (a terminal's, or a test's)
	# reaches the program, never them, which would take every program of
	# the prefix down with them.
	setsid -w wineserver --persistent=60 </dev/null >/dev/null 2>&1 9>&- || [ $? = 2 ]
	# Wine's services start with the first program that needs them and
	# keep its standard streams open. Started here, they hold none of the
	# caller's: ctest reads a test's output to its end.
	setsid -w "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
) 9>"$prefix.lock"
exec "$wine" "$@"
