# For the cross toolchains: libraries, headers and CMake packages come only
# from the target's folder QUILLON_SYSROOT (so the build machine's
# GoogleTest is never taken; its sources are built instead), programs from
# the build machine.
set(CMAKE_FIND_ROOT_PATH ${QUILLON_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
