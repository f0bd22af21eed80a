# Installs the build tree into a fresh folder and checks what a user gets:
# the files, programs that carry no library path of their own, and a
# consumer program built against the tree with find_package and with
# pkg-config.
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

foreach(path
		bin/motorswitch bin/vireoboot
		${LIBDIR}/libquillon.so ${LIBDIR}/libquillon.so.1 ${LIBDIR}/libquillon.so.${VERSION}
		${LIBDIR}/libquillon-vireo.so ${LIBDIR}/libquillon-vireo.so.1 ${LIBDIR}/libquillon-vireo.so.${VERSION}
		include/quillon.h include/quillon-vireo.h
		share/man/man1/motorswitch.1.gz share/man/man1/vireoboot.1.gz
		${LIBDIR}/cmake/quillon/quillon-config.cmake
		${LIBDIR}/pkgconfig/quillon.pc ${LIBDIR}/pkgconfig/quillon-vireo.pc)
	if(NOT EXISTS ${root}/${path})
		message(FATAL_ERROR "not installed: ${path}")
	endif()
endforeach()
foreach(lib quillon quillon-vireo)
	if(NOT IS_SYMLINK ${root}/${LIBDIR}/lib${lib}.so.1 OR NOT IS_SYMLINK ${root}/${LIBDIR}/lib${lib}.so)
		message(FATAL_ERROR "lib${lib}.so and lib${lib}.so.1 should be links to the versioned file")
	endif()
endforeach()

# The programs carry no library path that could put the simulated
# libraries ahead of the platform's: they run on the tree's libraries only
# when the user asks for them.
foreach(program motorswitch vireoboot)
	file(READ_ELF ${root}/bin/${program} RPATH rpath RUNPATH runpath)
	if(rpath OR runpath)
		message(FATAL_ERROR "installed ${program} has a library path: ${rpath}${runpath}")
	endif()
endforeach()
set(ENV{LD_LIBRARY_PATH} ${root}/${LIBDIR})
run(${root}/bin/motorswitch on)
if(NOT out MATCHES "\\* Turning tape motor on\\.\n\n$")
	message(FATAL_ERROR "installed motorswitch printed:\n${out}")
endif()
run(${root}/bin/vireoboot)

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${root})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)
if(NOT out STREQUAL "consumer: ok\n")
	message(FATAL_ERROR "consumer printed: ${out}")
endif()

find_program(PKG_CONFIG pkg-config)
find_program(CC NAMES cc gcc)
if(PKG_CONFIG AND CC)
	set(ENV{PKG_CONFIG_PATH} ${root}/${LIBDIR}/pkgconfig)
	run(${PKG_CONFIG} --cflags --libs quillon quillon-vireo)
	separate_arguments(flags UNIX_COMMAND "${out}")
	run(${CC} ${CONSUMER_DIR}/consumer.c ${flags} -o ${WORK_DIR}/consumer-pc)
	run(${WORK_DIR}/consumer-pc)
else()
	message(STATUS "pkg-config or cc not found: pkg-config build not checked")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
