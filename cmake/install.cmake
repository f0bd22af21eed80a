# Installation, the exported CMake package, pkg-config files and CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS motorswitch vireoboot
	RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quillon quillon-vireo
	EXPORT quillon-targets
	RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
	LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Unspecified
	ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
	INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/quillon.h include/quillon-vireo.h
	DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# On Windows the documents sit at the top of the unpacked .zip.
if(WIN32)
	set(doc_dir .)
else()
	set(doc_dir ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${doc_dir})
# The man pages carry the project's version.
foreach(page motorswitch vireoboot)
	configure_file(man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
	if(NOT WIN32)
		install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	endif()
endforeach()

# Installed programs find the libraries beside them, from wherever the
# tree is unpacked: bin/../lib.
file(RELATIVE_PATH bin_to_lib
	${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(motorswitch vireoboot PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quillon)
install(EXPORT quillon-targets NAMESPACE quillon:: DESTINATION ${config_dir})
configure_package_config_file(cmake/quillon-config.cmake.in
	${PROJECT_BINARY_DIR}/quillon-config.cmake
	INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quillon-config-version.cmake
	COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quillon-config.cmake ${PROJECT_BINARY_DIR}/quillon-config-version.cmake
	DESTINATION ${config_dir})

# The .pc files find the tree relative to themselves, so that an installed
# tree can be moved.
file(RELATIVE_PATH pc_to_prefix
	${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
foreach(pc_name quillon quillon-vireo)
	if(pc_name STREQUAL "quillon")
		set(pc_description "Core driver library for the Arrowdisk and Arrowreel adapters (simulated)")
	else()
		set(pc_description "Plug-in library for the vireo USB adapter (simulated)")
	endif()
	configure_file(cmake/library.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc @ONLY)
	install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc_name}.pc
		DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

set(CPACK_PACKAGE_NAME quillon-tools)
set(CPACK_PACKAGE_VENDOR "quillon tools developers")
set(CPACK_PACKAGE_CONTACT "quillon tools developers <dev@quillon-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
	"Tape motor and vireo bootloader tools for Commodore drives on USB adapters")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
if(WIN32)
	set(CPACK_GENERATOR ZIP)
else()
	set(CPACK_GENERATOR TGZ DEB)
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	set(CPACK_DEBIAN_PACKAGE_SECTION utils)
	set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
	set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
	find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
	if(DPKG_SHLIBDEPS)
		set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
	else()
		set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
	endif()
endif()
include(CPack)
