# Installation, the CMake package, pkg-config files and CPack.
#
# Install components, one package each on Debian:
#   tools        motorswitch and vireoboot          quillon-tools
#   sim_quillon  the simulated quillon library      libquillon1-sim
#   sim_vireo    the simulated quillon-vireo        libquillon-vireo1-sim
#   dev          headers, CMake package, .pc, .so   libquillon-dev
#
# The programs never carry a library path: they find libquillon.so.1 and
# libquillon-vireo.so.1 (quillon.dll, quillon-vireo.dll) the way the system
# finds any library, so that the platform's own libraries are used wherever
# they are installed, and the simulated ones only where the user put them.

# Debian keeps libraries in the multiarch directory (lib/x86_64-linux-gnu).
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32 AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
	set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Each simulated library, its component and its package.
set(sim_quillon_lib quillon)
set(sim_quillon_package libquillon1-sim)
set(sim_vireo_lib quillon-vireo)
set(sim_vireo_package libquillon-vireo1-sim)
set(dev_package libquillon-dev)

# Windows: the programs in bin\, documents at the top. The simulated DLLs
# go into bin\ only from the installer, and only when chosen there; the
# .zip keeps them in simulator\ (see cmake/cpack-options.cmake.in).
install(TARGETS motorswitch vireoboot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
if(NOT WIN32 AND NOT APPLE)
	foreach(program motorswitch vireoboot)
		install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")"
			COMPONENT tools)
	endforeach()
endif()
foreach(component sim_quillon sim_vireo)
	set(lib ${${component}_lib})
	install(TARGETS ${lib}
		RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component}
		LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component} NAMELINK_COMPONENT dev
		ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
	if(WIN32)
		install(TARGETS ${lib} RUNTIME DESTINATION simulator COMPONENT ${component}_zip)
	endif()
endforeach()
install(FILES include/quillon.h include/quillon-vireo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# The man pages carry the project's version.
foreach(page motorswitch vireoboot)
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
	foreach(file man/motorswitch.1 man/vireoboot.1 debian/changelog)
		add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
			COMMAND ${GZIP} -9nkf ${PROJECT_BINARY_DIR}/${file}
			DEPENDS ${PROJECT_BINARY_DIR}/${file}
			COMMENT "Compressing ${file}")
		list(APPEND compressed ${PROJECT_BINARY_DIR}/${file}.gz)
	endforeach()
	add_custom_target(compressed_docs ALL DEPENDS ${compressed})
	install(FILES ${PROJECT_BINARY_DIR}/man/motorswitch.1.gz ${PROJECT_BINARY_DIR}/man/vireoboot.1.gz
		DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
	foreach(component tools sim_quillon sim_vireo dev)
		if(component STREQUAL "tools")
			set(package ${PROJECT_NAME})
			install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT tools)
		else()
			set(package ${${component}_package})
		endif()
		install(FILES ${debian_dir}/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
			DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
	endforeach()
	foreach(component sim_quillon sim_vireo)
		set(package ${${component}_package})
		configure_file(${debian_dir}/lintian-overrides.in ${PROJECT_BINARY_DIR}/debian/${package} @ONLY)
		install(FILES ${PROJECT_BINARY_DIR}/debian/${package}
			DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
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
