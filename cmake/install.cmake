# Installation, the CMake package, pkg-config files and CPack.
#
# Install components, one package each on Debian:
#   tools  motorswitch and vireoboot                          quillon-tools
#   sim    the quillon-sim runner and the simulated libraries  quillon-sim
#   dev    headers, CMake package, .pc, development links     libquillon-dev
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
	install(TARGETS quillon quillon-vireo motorswitch vireoboot RUNTIME DESTINATION simulator COMPONENT sim)
	install(TARGETS quillon quillon-vireo ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
else()
	install(TARGETS quillon quillon-vireo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillon-sim
		COMPONENT sim NAMELINK_SKIP)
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

# The man pages carry the project's version.
foreach(page motorswitch vireoboot quillon-sim)
	configure_file(man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()

if(WIN32)
	install(FILES README.md CHANGELOG.md DESTINATION . COMPONENT tools)
	install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT tools)
else()
	# Debian's layout: each package's copyright and changelog.gz in
	# /usr/share/doc/<package>, man pages compressed with gzip -9n.
	find_program(GZIP gzip REQUIRED)
	set(debian_dir ${PROJECT_SOURCE_DIR}/cmake/debian)
	file(STRINGS ${debian_dir}/changelog changelog_head LIMIT_COUNT 1)
	if(NOT changelog_head MATCHES "^quillon-tools \\(${PROJECT_VERSION}\\) ")
		message(FATAL_ERROR "cmake/debian/changelog does not start with version ${PROJECT_VERSION}")
	endif()
	configure_file(${debian_dir}/changelog ${PROJECT_BINARY_DIR}/debian/changelog COPYONLY)
	set(compressed)
	foreach(file man/motorswitch.1 man/vireoboot.1 man/quillon-sim.1 debian/changelog)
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
	foreach(component tools sim dev)
		if(component STREQUAL "tools")
			set(package ${PROJECT_NAME})
			install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT tools)
		elseif(component STREQUAL "sim")
			set(package quillon-sim)
		else()
			set(package ${dev_package})
		endif()
		install(FILES ${debian_dir}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
			DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
	endforeach()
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
