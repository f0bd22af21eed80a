# Run by cpack after it installed the files into the staging folder and
# before it packs them: with a signing key (QUILLON_SIGN_KEY, whose
# settings cmake/signing.cmake wrote), every staged .exe and .dll is signed
# (packaging/windows/sign.sh), so that the .zip and the installer hold
# signed files.
if(NOT QUILLON_SIGN_SETTINGS)
	return()
endif()
file(GLOB_RECURSE binaries LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_DIRECTORY}/*.dll")
list(SORT binaries)
foreach(binary IN LISTS binaries)
	execute_process(COMMAND "${QUILLON_SOURCE_DIR}/packaging/windows/sign.sh" "${QUILLON_OSSLSIGNCODE}"
		"${QUILLON_SIGN_SETTINGS}" "${binary}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
