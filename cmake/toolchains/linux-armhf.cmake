# Cross-compiles for 32-bit ARM Linux with hardware floating point
# (Raspberry Pi OS 32-bit, Debian armhf) with Debian's
# g++-arm-linux-gnueabihf, and runs the tests under qemu-user (Debian:
# qemu-user).
#
#   cmake -S . -B build-linux-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QUILLON_TRIPLET arm-linux-gnueabihf)
set(QUILLON_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
