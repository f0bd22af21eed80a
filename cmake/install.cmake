# Installation, the CMake package, pkg-config files and CPack.
#
# Install components (Debian's packages take them by path, debian/*.install):
#   tools    motorswitch and vireoboot, their man pages and documents
#   sim      the quillon-sim runner and its man page (Windows: and simulator\
#            and capture\)
#   simlibs  the simulated libraries and the capture layers (Linux)
#   dev      the simulator's development files: headers in include/quillon-sim,
#            development links beside the simulated libraries, the CMake
#            package quillon-sim and the pkg-config files quillon-sim and
#            quillon-sim-vireo
#
# The programs never carry a library path: they find libquillon.so.1 and
# libquillon-vireo.so.1 (quillon.dll, quillon-vireo.dll) the way the system
# finds any library, so that they always use the platform's own libraries.
# The simulated ones live in a folder on no library path (Windows: the
# folder simulator\), which only quillon-sim puts first, for the one
# command it runs. Nothing installed takes a name of the platform's own
# packages: no quillon*.h in the include folder, no libquillon*.so or
# quillon.pc in the library folder.

include(CMakePackageConfigHelpers)

set(sim_libdir ${CMAKE_INSTALL_LIBDIR}/quillon-sim)
set(sim_includedir ${CMAKE_INSTALL_INCLUDEDIR}/quillon-sim)

install(TARGETS motorswitch vireoboot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS quillon-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
if(NOT WIN32 AND NOT APPLE)
	foreach(program motorswitch vireoboot)
		install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")"
			COMPONENT tools)
	endforeach()
endif()
if(WIN32)
	install(TARGETS quillon quillon-vireo RUNTIME DESTINATION simulator COMPONENT sim
		ARCHIVE DESTINATION ${sim_libdir} COMPONENT dev)
else()
	# The development links (libquillon.so) beside the simulated libraries,
	# which have the platform's sonames: a program linked through them
	# loads the platform's library, or through quillon-sim the simulated one.
	install(TARGETS quillon quillon-vireo LIBRARY DESTINATION ${sim_libdir} COMPONENT simlibs
		NAMELINK_COMPONENT dev)
endif()
# The capture layers of quillon-sim --capture, in a folder of their own
# beside the simulated libraries (Windows: capture\).
if(WIN32)
	install(TARGETS quillon-capture quillon-vireo-capture RUNTIME DESTINATION capture COMPONENT sim)
else()
	install(TARGETS quillon-sim-capture LIBRARY DESTINATION ${sim_libdir}/capture COMPONENT simlibs)
endif()
install(FILES include/quillon.h include/quillon-vireo.h DESTINATION ${sim_includedir} COMPONENT dev)
# Linux: the runner's AppArmor profile, for systems that restrict user
# namespaces (the Debian package puts it in place where it applies).
if(NOT WIN32 AND NOT APPLE)
	install(FILES packaging/linux/apparmor/quillon-sim DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon-sim/apparmor
		RENAME quillon-sim COMPONENT sim)
endif()

# The man pages carry the version of the build, and quillon-sim's where
# its documents are.
set(QUILLON_SIM_DOC_DIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/quillon-sim)
foreach(page motorswitch vireoboot quillon-sim)
	configure_file(man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

if(WIN32)
	# Text that a double click opens in Notepad, whatever its age: CR LF
	# line ends. The man pages go along as plain text (groff).
	set(text_docs)
	function(text_doc input output component destination)
		add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${output}
			COMMAND ${CMAKE_COMMAND} ${ARGN} -DINPUT=${input} -DOUTPUT=${PROJECT_BINARY_DIR}/doc/${output}
				-P ${PROJECT_SOURCE_DIR}/cmake/text-doc.cmake
			DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/text-doc.cmake
			COMMENT "Writing ${output}")
		install(FILES ${PROJECT_BINARY_DIR}/doc/${output} DESTINATION ${destination} COMPONENT ${component})
		set(text_docs ${text_docs} ${PROJECT_BINARY_DIR}/doc/${output} PARENT_SCOPE)
	endfunction()
	text_doc(${PROJECT_SOURCE_DIR}/README.md README.txt tools . "-DDROP_SECTION=## Building from source")
	text_doc(${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.txt tools .)
	text_doc(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt tools .)
	foreach(document run-boundary capture-format)
		text_doc(${PROJECT_SOURCE_DIR}/doc/${document}.md ${document}.txt sim doc)
	endforeach()
	find_program(GROFF groff)
	if(GROFF)
		text_doc(${PROJECT_BINARY_DIR}/man/motorswitch.1 motorswitch.txt tools doc -DGROFF=${GROFF})
		text_doc(${PROJECT_BINARY_DIR}/man/vireoboot.1 vireoboot.txt tools doc -DGROFF=${GROFF})
		text_doc(${PROJECT_BINARY_DIR}/man/quillon-sim.1 quillon-sim.txt sim doc -DGROFF=${GROFF})
	else()
		message(WARNING "groff not found: the packages carry no text of the manual pages")
	endif()
	add_custom_target(text_docs ALL DEPENDS ${text_docs})
else()
	install(FILES ${PROJECT_BINARY_DIR}/man/motorswitch.1 ${PROJECT_BINARY_DIR}/man/vireoboot.1
		DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
	install(FILES ${PROJECT_BINARY_DIR}/man/quillon-sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
	install(FILES doc/run-boundary.md doc/capture-format.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillon-sim
		COMPONENT sim)
	install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
endif()
# The CMake package quillon-sim. Its targets name the development links
# (libquillon.so, quillon.dll.a), so it works with whichever
# libquillon.so.1 is installed: the platform's or the simulated one.
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quillon-sim)
configure_package_config_file(cmake/quillon-sim-config.cmake.in
	${PROJECT_BINARY_DIR}/quillon-sim-config.cmake.in
	INSTALL_DESTINATION ${config_dir}
	PATH_VARS sim_includedir sim_libdir)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/quillon-sim-config.cmake
	INPUT ${PROJECT_BINARY_DIR}/quillon-sim-config.cmake.in)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillon-sim-config-version.cmake
	COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillon-sim-config.cmake ${PROJECT_BINARY_DIR}/quillon-sim-config-version.cmake
	DESTINATION ${config_dir} COMPONENT dev)

# The .pc files find the tree relative to themselves, so that an installed
# tree can be moved.
file(RELATIVE_PATH pc_to_prefix
	${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
# The files find the tree from their own folder, wherever it was unpacked;
# in a Debian package, which installs in one place, they name it.
set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
if(QUILLON_PACKAGE_BUILD)
	set(pc_prefix ${CMAKE_INSTALL_PREFIX})
endif()
foreach(lib quillon quillon-vireo)
	if(lib STREQUAL "quillon")
		set(pc_name quillon-sim)
		set(pc_description "The quillon core driver library's interface, with the simulator's development files")
	else()
		set(pc_name quillon-sim-vireo)
		set(pc_description "The quillon-vireo plug-in library's interface, with the simulator's development files")
	endif()
	configure_file(cmake/library.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc @ONLY)
	install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc
		DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

include(cmake/package.cmake)
