# Installs the build tree into a fresh folder and checks what a user gets:
# the files, the simulated libraries in their own folder, nothing that
# carries a library path, the programs on the simulated libraries through
# quillon-sim, and a consumer program built against the tree with
# find_package and with pkg-config.
#
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DLIBDIR=lib/... -P check_install.cmake
set(root ${WORK_DIR}/root)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
	execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
	endif()
	set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${root})

set(sim ${LIBDIR}/quillon-sim)
foreach(path
		bin/motorswitch bin/vireoboot bin/quillon-sim
		${sim}/libquillon.so.1 ${sim}/libquillon.so.${VERSION}
		${sim}/libquillon-vireo.so.1 ${sim}/libquillon-vireo.so.${VERSION}
		${sim}/libquillon.so ${sim}/libquillon-vireo.so
		${sim}/capture/libquillon-sim-capture.so
		include/quillon-sim/quillon.h include/quillon-sim/quillon-vireo.h
		share/man/man1/motorswitch.1 share/man/man1/vireoboot.1 share/man/man1/quillon-sim.1
		${LIBDIR}/cmake/quillon-sim/quillon-sim-config.cmake
		${LIBDIR}/pkgconfig/quillon-sim.pc ${LIBDIR}/pkgconfig/quillon-sim-vireo.pc
		share/doc/quillon-tools/README.md share/doc/quillon-tools/CHANGELOG.md share/doc/quillon-tools/LICENSE
		share/doc/quillon-sim/run-boundary.md share/doc/quillon-sim/capture-format.md)
	if(NOT EXISTS ${root}/${path})
		message(FATAL_ERROR "not installed: ${path}")
	endif()
endforeach()
# Debian's own files go into the .debs only.
file(GLOB_RECURSE debian_files RELATIVE ${root} ${root}/*copyright* ${root}/*changelog* ${root}/*lintian*)
if(debian_files)
	message(FATAL_ERROR "Debian's files in a plain install: ${debian_files}")
endif()
# The simulated libraries and their development links stay in their own
# folder, on no library path, the capture layers in one below it, and
# nothing takes a name of the platform's development files.
file(GLOB_RECURSE libraries RELATIVE ${root} ${root}/*.so*)
foreach(path IN LISTS libraries)
	if(NOT path MATCHES "^${sim}/lib[a-z-]+\\.so(\\.[0-9.]+)?$" AND NOT path MATCHES "^${sim}/capture/libquillon-sim-capture\\.so$")
		message(FATAL_ERROR "a library outside the simulator's folder: ${path}")
	endif()
endforeach()
file(GLOB platform_names RELATIVE ${root} ${root}/include/quillon*.h ${root}/${LIBDIR}/pkgconfig/quillon.pc
	${root}/${LIBDIR}/pkgconfig/quillon-vireo.pc ${root}/${LIBDIR}/cmake/quillon)
if(platform_names)
	message(FATAL_ERROR "names of the platform's own development files: ${platform_names}")
endif()
foreach(lib quillon quillon-vireo)
	file(READ_SYMLINK ${root}/${sim}/lib${lib}.so target)
	if(NOT target STREQUAL "lib${lib}.so.1")
		message(FATAL_ERROR "lib${lib}.so should lead to lib${lib}.so.1, not ${target}")
	endif()
endforeach()

# Nothing installed carries a library path that could put the simulated
# libraries ahead of the platform's: they run on the simulated ones only
# through the runner.
foreach(file bin/motorswitch bin/vireoboot bin/quillon-sim ${sim}/libquillon.so.1 ${sim}/libquillon-vireo.so.1
		${sim}/capture/libquillon-sim-capture.so)
	file(READ_ELF ${root}/${file} RPATH rpath RUNPATH runpath)
	if(rpath OR runpath)
		message(FATAL_ERROR "installed ${file} has a library path: ${rpath}${runpath}")
	endif()
endforeach()
run(${root}/bin/quillon-sim ${root}/bin/motorswitch on)
if(NOT out MATCHES "\\* Turning tape motor on\\.\n\n$")
	message(FATAL_ERROR "installed motorswitch through quillon-sim printed:\n${out}")
endif()
run(${root}/bin/quillon-sim ${root}/bin/vireoboot)

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${root})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
# Built against the simulator's development files, it still takes the
# system's library search, not the simulator's folder.
file(READ_ELF ${WORK_DIR}/consumer/consumer RPATH rpath RUNPATH runpath)
if(rpath OR runpath)
	message(FATAL_ERROR "the consumer has a library path: ${rpath}${runpath}")
endif()
run(${root}/bin/quillon-sim ${WORK_DIR}/consumer/consumer)
if(NOT out STREQUAL "consumer: ok\n")
	message(FATAL_ERROR "consumer printed: ${out}")
endif()

find_program(PKG_CONFIG pkg-config)
find_program(CC NAMES cc gcc)
if(PKG_CONFIG AND CC)
	set(ENV{PKG_CONFIG_PATH} ${root}/${LIBDIR}/pkgconfig)
	run(${PKG_CONFIG} --cflags --libs quillon-sim quillon-sim-vireo)
	separate_arguments(flags UNIX_COMMAND "${out}")
	run(${CC} ${CONSUMER_DIR}/consumer.c ${flags} -o ${WORK_DIR}/consumer-pc)
	run(${root}/bin/quillon-sim ${WORK_DIR}/consumer-pc)
else()
	message(STATUS "pkg-config or cc not found: pkg-config build not checked")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
