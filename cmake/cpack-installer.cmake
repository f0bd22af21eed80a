# Run by cpack after it made the .zip: the Windows installer, from the
# project's own script packaging/windows/installer.nsi, with the files of
# the .zip's staging folder, one folder for each component. The list of
# files that each section installs and the uninstaller removes is written
# here, in name order, so that the installer is the same from every build.
if(NOT CPACK_GENERATOR STREQUAL "ZIP" OR NOT QUILLON_MAKENSIS)
	return()
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(nsh "")
set(all_files)
set(all_folders)
foreach(component tools sim dev)
	string(APPEND nsh "!macro install_${component}\n")
	file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}/${component}" "${stage}/${component}/*")
	list(SORT files)
	set(current "<none>")
	foreach(file IN LISTS files)
		get_filename_component(folder "${file}" DIRECTORY)
		string(REPLACE "/" "\\" windows_file "${file}")
		string(REPLACE "/" "\\" windows_folder "${folder}")
		if(NOT folder STREQUAL current)
			if(folder STREQUAL "")
				string(APPEND nsh "  SetOutPath \"$INSTDIR\"\n")
			else()
				string(APPEND nsh "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
			endif()
			set(current "${folder}")
		endif()
		string(APPEND nsh "  File \"${stage}/${component}/${file}\"\n")
		list(APPEND all_files "${windows_file}")
		while(NOT folder STREQUAL "")
			list(APPEND all_folders "${folder}")
			get_filename_component(folder "${folder}" DIRECTORY)
		endwhile()
	endforeach()
	string(APPEND nsh "!macroend\n")
endforeach()
# The uninstaller removes every file any section may have installed, then
# the folders, the deepest first.
string(APPEND nsh "!macro uninstall_files\n")
list(SORT all_files)
foreach(file IN LISTS all_files)
	string(APPEND nsh "  Delete \"$INSTDIR\\${file}\"\n")
endforeach()
list(REMOVE_DUPLICATES all_folders)
list(SORT all_folders)
list(REVERSE all_folders)
foreach(folder IN LISTS all_folders)
	string(REPLACE "/" "\\" folder "${folder}")
	string(APPEND nsh "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND nsh "!macroend\n")
get_filename_component(top "${stage}" DIRECTORY)
file(WRITE "${top}/installer-files.nsh" "${nsh}")

if(QUILLON_WINDOWS_ARCH STREQUAL "x64")
	set(arch x64)
else()
	set(arch x86)
endif()
set(installer "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.exe")
# makensis signs the installer and the uninstaller it holds as it writes
# them (the uninstaller cannot be signed afterwards).
set(sign)
if(QUILLON_SIGN_SETTINGS)
	set(sign "-DSIGN=\"${QUILLON_SOURCE_DIR}/packaging/windows/sign.sh\" \"${QUILLON_OSSLSIGNCODE}\" \"${QUILLON_SIGN_SETTINGS}\"")
endif()
execute_process(COMMAND "${QUILLON_MAKENSIS}" -V2 -NOCD ${sign}
	"-DVERSION=${QUILLON_VERSION}" "-DVERSION_NUMERIC=${QUILLON_VERSION_NUMERIC}"
	"-DVERSION_ORDER=${QUILLON_VERSION_ORDER}" "-DARCH=${arch}"
	"-DFILES=${top}/installer-files.nsh" "-DLICENSE_FILE=${stage}/tools/LICENSE.txt"
	"-DOUTFILE=${installer}"
	"${QUILLON_SOURCE_DIR}/packaging/windows/installer.nsi"
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "makensis failed (${rc}):\n${out}${err}")
endif()
message(STATUS "CPack: - installer: ${installer} generated.")
