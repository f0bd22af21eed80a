# Cross-compiles for 32-bit Windows with MinGW-w64 (Debian:
# g++-mingw-w64-i686) and runs the built programs, the tests among them,
# under 32-bit Wine (Debian: wine and wine32:i386, after dpkg
# --add-architecture i386).
#
#   cmake -S . -B build-windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUILLON_MINGW_PREFIX i686-w64-mingw32)
set(QUILLON_WINE_NAMES wine)
set(QUILLON_WINE_PACKAGES "wine wine32:i386")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
