# Installation, the CMake package, pkg-config files and CPack.
#
# Install components, one package each on Debian:
#   tools  motorswitch and vireoboot                          quillon-tools
#   sim      the quillon-sim runner (Windows: and simulator\)  quillon-sim
#   simlibs  the simulated libraries (Linux)                    quillon-sim-libs
#   dev      headers, CMake package, .pc, development links     libquillon-dev
#
# The programs never carry a library path: they find libquillon.so.1 and
# libquillon-vireo.so.1 (quillon.dll, quillon-vireo.dll) the way the system
# finds any library, so that they always use the platform's own libraries.
# The simulated ones live in a folder on no library path (Windows: the
# folder simulator\, with copies of the programs), which only quillon-sim
# puts first, for the one command it runs.

include(CMakePackageConfigHelpers)

set(dev_package libquillon-dev)

install(TARGETS motorswitch vireoboot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS quillon-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
if(NOT WIN32 AND NOT APPLE)
	foreach(program motorswitch vireoboot)
		install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")"
			COMPONENT tools)
	endforeach()
endif()
if(WIN32)
	install(TARGETS quillon quillon-vireo RUNTIME DESTINATION simulator COMPONENT sim)
	install(TARGETS quillon quillon-vireo ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
else()
	install(TARGETS quillon quillon-vireo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillon-sim
		COMPONENT simlibs NAMELINK_SKIP)
	# The development links, in the library folder, lead to the simulated
	# libraries, which have the platform's sonames: a program linked
	# through them loads the platform's library, or through quillon-sim
	# the simulated one.
	file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/dev-links)
	foreach(lib quillon quillon-vireo)
		set(link ${PROJECT_BINARY_DIR}/dev-links/lib${lib}.so)
		file(CREATE_LINK quillon-sim/lib${lib}.so.${PROJECT_VERSION_MAJOR} ${link} SYMBOLIC)
		install(FILES ${link} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
	endforeach()
endif()
install(FILES include/quillon.h include/quillon-vireo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The man pages carry the version of the build.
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
	text_doc(${PROJECT_SOURCE_DIR}/README.md README.txt tools .)
	text_doc(${PROJECT_SOURCE_DIR}/CHANGELOG.md CHANGELOG.txt tools .)
	text_doc(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt tools .)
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
	# Man pages compressed with gzip -9n. Any install gets README.md,
	# CHANGELOG.md and LICENSE in share/doc/quillon-tools; the .debs get
	# Debian's files in their place (cmake/cpack-staging.cmake).
	find_program(GZIP gzip REQUIRED)
	set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
	file(READ ${debian_dir}/changelog changelog)
	if(NOT changelog MATCHES "^quillon-tools \\(${PROJECT_VERSION}-1\\) ")
		message(FATAL_ERROR "cmake/debian/changelog does not start with version ${PROJECT_VERSION}-1")
	endif()
	if(NOT QUILLON_VERSION STREQUAL PROJECT_VERSION)
		# A snapshot's own entry, from its commit.
		set(changelog "quillon-tools (${QUILLON_VERSION}-1) unstable; urgency=medium

  * Snapshot of commit ${QUILLON_COMMIT}.

 -- quillon tools developers <dev@quillon-tools.invalid>  ${QUILLON_COMMIT_DATE}

${changelog}")
	endif()
	file(WRITE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.new "${changelog}")
	configure_file(${PROJECT_BINARY_DIR}/debian/changelog.Debian.new ${PROJECT_BINARY_DIR}/debian/changelog.Debian COPYONLY)
	configure_file(README.md ${PROJECT_BINARY_DIR}/debian/README.md COPYONLY)
	configure_file(CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog COPYONLY)
	set(compressed)
	foreach(file man/motorswitch.1 man/vireoboot.1 man/quillon-sim.1 debian/changelog.Debian debian/changelog
		debian/README.md)
		add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
			COMMAND ${GZIP} -9nkf ${PROJECT_BINARY_DIR}/${file}
			DEPENDS ${PROJECT_BINARY_DIR}/${file}
			COMMENT "Compressing ${file}")
		list(APPEND compressed ${PROJECT_BINARY_DIR}/${file}.gz)
	endforeach()
	add_custom_target(compressed_docs ALL DEPENDS ${compressed})
	install(FILES ${PROJECT_BINARY_DIR}/man/motorswitch.1.gz ${PROJECT_BINARY_DIR}/man/vireoboot.1.gz
		DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
	install(FILES ${PROJECT_BINARY_DIR}/man/quillon-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
	install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
endif()
# The CMake package. Its targets name the development links (libquillon.so,
# quillon.dll.a), so it works with whichever libquillon.so.1 is installed:
# the platform's or the simulated one.
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quillon)
configure_package_config_file(cmake/quillon-config.cmake.in
	${PROJECT_BINARY_DIR}/quillon-config.cmake.in
	INSTALL_DESTINATION ${config_dir}
	PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/quillon-config.cmake
	INPUT ${PROJECT_BINARY_DIR}/quillon-config.cmake.in)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillon-config-version.cmake
	COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillon-config.cmake ${PROJECT_BINARY_DIR}/quillon-config-version.cmake
	DESTINATION ${config_dir} COMPONENT dev)

# The .pc files find the tree relative to themselves, so that an installed
# tree can be moved.
file(RELATIVE_PATH pc_to_prefix
	${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
foreach(pc_name quillon quillon-vireo)
	if(pc_name STREQUAL "quillon")
		set(pc_description "Core driver library for the Arrowdisk and Arrowreel adapters")
	else()
		set(pc_description "Plug-in library for the vireo USB adapter")
	endif()
	configure_file(cmake/library.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc @ONLY)
	install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc
		DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

include(cmake/package.cmake)
