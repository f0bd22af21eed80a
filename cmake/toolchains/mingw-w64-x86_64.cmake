# Cross-compiles for 64-bit Windows with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64) and runs the built programs, the tests among them,
# under 64-bit Wine (Debian: wine and wine64).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLON_MINGW_PREFIX x86_64-w64-mingw32)
set(QUILLON_WINE_NAMES wine64 wine)
set(QUILLON_WINE_PACKAGES "wine wine64")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
