# Archives and the Windows installer, from one run of cpack in the build
# tree (the .debs come from the Debian source package, debian/):
#   Linux:   a .tar.gz of the whole tree
#   Windows: a .zip of the whole tree and, where makensis is found, the
#            installer (packaging/windows/installer.nsi)
# packaging/release.sh makes every release artefact of a target.
set(CPACK_PACKAGE_NAME quillon-tools)
set(CPACK_PACKAGE_VENDOR "quillon tools developers")
set(CPACK_PACKAGE_CONTACT "quillon tools developers <dev@quillon-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
	"Tape motor and vireo bootloader tools for Commodore drives on USB adapters")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_VERSION ${QUILLON_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${QUILLON_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
# One tree of every component: bin/, lib/, include/, share/ (Windows:
# simulator\, doc\).
if(WIN32)
	set(CPACK_COMPONENTS_ALL tools sim dev)
	set(CPACK_GENERATOR ZIP)
else()
	set(CPACK_COMPONENTS_ALL tools sim simlibs dev)
	set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# The same bytes from every checkout and builder (see the scripts).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-sign.cmake ${PROJECT_SOURCE_DIR}/cmake/cpack-staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-installer.cmake
	${PROJECT_SOURCE_DIR}/cmake/cpack-archives.cmake)

if(WIN32)
	find_program(MAKENSIS makensis)
	if(NOT MAKENSIS)
		message(STATUS "makensis not found: no Windows installer is made")
	endif()
	include(cmake/signing.cmake)
	if(CMAKE_SIZEOF_VOID_P EQUAL 8)
		set(windows_arch x64)
	else()
		set(windows_arch x86)
	endif()
endif()

# For the scripts, which cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-options.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [=[
set(QUILLON_SOURCE_DIR "@PROJECT_SOURCE_DIR@")
set(QUILLON_VERSION "@QUILLON_VERSION@")
set(QUILLON_VERSION_NUMERIC "@QUILLON_VERSION_NUMERIC@")
set(QUILLON_VERSION_ORDER "@QUILLON_VERSION_ORDER@")
set(QUILLON_MAKENSIS "@MAKENSIS@")
set(QUILLON_WINDOWS_ARCH "@windows_arch@")
set(QUILLON_SIGN_SETTINGS "@QUILLON_SIGN_SETTINGS@")
set(QUILLON_OSSLSIGNCODE "@OSSLSIGNCODE@")
if(CPACK_GENERATOR STREQUAL "TGZ")
	# One relocatable tree.
	set(CPACK_PACKAGING_INSTALL_PREFIX "/")
endif()
]=] @ONLY)

# The version, for packaging/release.sh.
file(WRITE ${PROJECT_BINARY_DIR}/quillon-version "${QUILLON_VERSION}\n")

include(CPack)
