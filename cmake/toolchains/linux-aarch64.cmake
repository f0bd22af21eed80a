# Cross-compiles for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian
# arm64) with Debian's g++-aarch64-linux-gnu, and runs the tests under
# qemu-user (Debian: qemu-user).
#
#   cmake -S . -B build-linux-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLON_TRIPLET aarch64-linux-gnu)
set(QUILLON_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
