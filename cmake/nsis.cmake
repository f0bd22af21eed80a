# The Windows installer (CPack's NSIS generator; makensis runs on Windows
# and on Linux, Debian's package nsis) and the .zip.
#
# The installer offers the programs (required), the simulated adapters
# (quillon-sim.exe and the folder simulator\, which change nothing for the
# programs in bin\) and the development files. The program folder goes on
# PATH when the user ticks that option.
find_program(MAKENSIS makensis)
set(CPACK_GENERATOR ZIP)
if(MAKENSIS)
	list(APPEND CPACK_GENERATOR NSIS)
else()
	message(STATUS "makensis not found: no Windows installer is made")
endif()

set(CPACK_PACKAGE_INSTALL_DIRECTORY "quillon tools")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY quillon-tools)
set(CPACK_NSIS_PACKAGE_NAME "quillon tools ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "quillon tools ${PROJECT_VERSION}")
set(CPACK_NSIS_MODIFY_PATH ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
	set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
endif()

set(nsis_template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
file(READ ${nsis_template} template)
# Files keep no time of their own in the installer, so that it is the same
# from every build.
string(REPLACE "  SetCompressor @CPACK_NSIS_COMPRESSOR@\n" "  SetCompressor @CPACK_NSIS_COMPRESSOR@\n  SetDateSave off\n"
	template "${template}")
file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${template}")
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
