# Shared part of the Linux cross toolchains (linux-aarch64.cmake,
# linux-armhf.cmake): Debian's cross compiler for QUILLON_TRIPLET, its
# sysroot, and qemu-user to run the built programs, the tests among them.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUILLON_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLON_TRIPLET}-g++)
# The multiarch triplet: libraries install to lib/<triplet>.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLON_TRIPLET})

set(QUILLON_SYSROOT /usr/${QUILLON_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

# qemu-user with the sysroot's dynamic loader and C library; the tests
# start the programs through it as well.
find_program(QUILLON_QEMU NAMES ${QUILLON_QEMU_NAME})
if(QUILLON_QEMU)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLON_QEMU} -L ${QUILLON_SYSROOT})
endif()
