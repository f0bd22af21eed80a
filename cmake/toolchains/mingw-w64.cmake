# Shared part of the Windows cross toolchains (mingw-w64-x86_64.cmake,
# mingw-w64-i686.cmake): Debian's MinGW-w64 compilers for
# QUILLON_MINGW_PREFIX, and Wine (QUILLON_WINE_NAMES) to run the built
# programs, the tests among them.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: GoogleTest needs std::mutex, which the win32
# model of GCC 12 lacks. Everything links statically, so no thread DLL ships.
find_program(CMAKE_C_COMPILER NAMES ${QUILLON_MINGW_PREFIX}-gcc-posix ${QUILLON_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${QUILLON_MINGW_PREFIX}-g++-posix ${QUILLON_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${QUILLON_MINGW_PREFIX}-windres)

set(QUILLON_SYSROOT /usr/${QUILLON_MINGW_PREFIX})
include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

# Every run goes through wine-run.sh, in the build folder's own Wine prefix
# (never ~/.wine or the caller's WINEPREFIX), which it makes on the first
# run; it keeps one wineserver for all runs and Wine's own diagnostics out
# of the programs' standard error.
find_program(QUILLON_WINE NAMES ${QUILLON_WINE_NAMES})
set(QUILLON_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(QUILLON_WINE)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ${QUILLON_WINE} ${QUILLON_WINE_PREFIX})
endif()
