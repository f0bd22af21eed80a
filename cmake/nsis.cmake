# The Windows installer (CPack's NSIS generator; makensis runs on Windows
# and on Linux, Debian's package nsis) and the .zip.
#
# The installer offers the programs (required), each simulated adapter DLL
# and the development files. A simulated DLL is chosen by default only when
# the platform's own DLL of that name is not found on the system (on PATH
# or in the system folders), also in a silent install (/S, /D=dir). The
# program folder goes on PATH when the user ticks that option.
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

# CPack's own installer script, with the default choice of the simulated
# DLLs added to .onInit, after the earlier install's choices are read.
# The installer itself is a 32-bit program: for 64-bit DLLs it looks into
# the real system32, not the 32-bit one that Windows shows it there.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
	set(nsis_search "\${DisableX64FSRedirection}\n  SearchPath $0 \"\${DllName}\"\n  \${EnableX64FSRedirection}")
else()
	set(nsis_search "SearchPath $0 \"\${DllName}\"")
endif()
set(nsis_macro [=[
!include x64.nsh
!macro QuillonChooseSimulator SecName DllName
  ; The platform's DLL, unless it is our own copy from an earlier install.
  @nsis_search@
  StrCmp $0 "" quillon_sim_${SecName}
  StrCmp $0 "$INSTDIR\bin\${DllName}" quillon_sim_${SecName}
    !insertmacro UnselectSection ${${SecName}}
    Goto quillon_done_${SecName}
  quillon_sim_${SecName}:
    !insertmacro SelectSection ${${SecName}}
  quillon_done_${SecName}:
!macroend
]=])
set(nsis_template ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in)
set(nsis_anchor "  !insertmacro SectionList \"InitSection\"\n")
file(READ ${nsis_template} template)
string(FIND "${template}" "${nsis_anchor}" at)
if(at EQUAL -1)
	message(FATAL_ERROR "${nsis_template} has changed: the default choice of the simulated DLLs cannot be added")
endif()
string(CONFIGURE "${nsis_macro}" nsis_macro @ONLY)
string(REPLACE "Function .onInit\n" "${nsis_macro}\nFunction .onInit\n" template "${template}")
string(REPLACE "${nsis_anchor}" "${nsis_anchor}
  !insertmacro QuillonChooseSimulator sim_quillon \"quillon.dll\"
  !insertmacro QuillonChooseSimulator sim_vireo \"quillon-vireo.dll\"
" template "${template}")
# Files keep no time of their own in the installer, so that it is the same
# from every build.
string(REPLACE "  SetCompressor @CPACK_NSIS_COMPRESSOR@\n" "  SetCompressor @CPACK_NSIS_COMPRESSOR@\n  SetDateSave off\n"
	template "${template}")
file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${template}")
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
