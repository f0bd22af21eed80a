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

# The x64 and the x86 installer install side by side: each has its own
# folder (Program Files and Program Files (x86)), its own entry in Apps &
# Features and its own Start-menu folder, named without the version so
# that an upgrade in place keeps using it.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
	set(nsis_arch x64)
	set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
	set(nsis_arch x86)
endif()
set(CPACK_PACKAGE_INSTALL_DIRECTORY "quillon tools")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY quillon-tools-${nsis_arch})
set(CPACK_NSIS_PACKAGE_NAME "quillon tools (${nsis_arch})")
set(CPACK_NSIS_DISPLAY_NAME "quillon tools (${nsis_arch})")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\motorswitch.exe")
# The installer leaves PATH alone: NSIS's strings hold 1,024 characters, and
# PATH is often longer. In place of the option, a Start-menu shortcut opens
# a command prompt with the programs on PATH for that window.
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_CREATE_ICONS_EXTRA
	"CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\quillon tools command prompt.lnk' '$SYSDIR\\cmd.exe' '/k set \"PATH=$INSTDIR\\bin;%PATH%\"'")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "Delete '$SMPROGRAMS\\$MUI_TEMP\\quillon tools command prompt.lnk'")

set(nsis_template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
file(READ ${nsis_template} template)
# Files keep no time of their own in the installer, so that it is the same
# from every build; the installer carries version information.
string(REPLACE "  SetCompressor @CPACK_NSIS_COMPRESSOR@\n" "  SetCompressor @CPACK_NSIS_COMPRESSOR@\n  SetDateSave off
  VIProductVersion \"${PROJECT_VERSION}.0\"
  VIAddVersionKey \"ProductName\" \"quillon tools\"
  VIAddVersionKey \"CompanyName\" \"@CPACK_PACKAGE_VENDOR@\"
  VIAddVersionKey \"FileDescription\" \"quillon tools installer (${nsis_arch})\"
  VIAddVersionKey \"FileVersion\" \"${QUILLON_VERSION}\"
  VIAddVersionKey \"ProductVersion\" \"${QUILLON_VERSION}\"
  VIAddVersionKey \"LegalCopyright\" \"Copyright (c) 2026 quillon tools developers. MIT License.\"
" template "${template}")
# The uninstaller removes the vendor's key as well, once it holds nothing.
set(nsis_vendor_key "  DeleteRegKey SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\"\n")
string(FIND "${template}" "${nsis_vendor_key}" at)
if(at EQUAL -1)
	message(FATAL_ERROR "${nsis_template} has changed: the vendor's registry key cannot be removed on uninstall")
endif()
string(REPLACE "${nsis_vendor_key}" "${nsis_vendor_key}  DeleteRegKey /ifempty SHCTX \"Software\\@CPACK_PACKAGE_VENDOR@\"\n"
	template "${template}")
file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${template}")
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
