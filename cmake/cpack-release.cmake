# Run by cpack after each generator made its packages (before cpack copies
# them into the package folder): beside the packages, a source archive of
# the commit, quillon-tools-<version>.tar.gz, and SHA256SUMS over every
# file of this version there, this generator's packages included. Both are
# the same from every build of one commit.
set(out "${CPACK_PACKAGE_DIRECTORY}")
set(source_name "${CPACK_PACKAGE_NAME}-${QUILLON_VERSION}")
if(QUILLON_GIT AND EXISTS "${QUILLON_SOURCE_DIR}/.git")
	# git archive gives every entry the commit's time; the archive carries
	# its version, which git can no longer tell once it is unpacked.
	find_program(GZIP gzip)
	execute_process(COMMAND "${QUILLON_GIT}" -C "${QUILLON_SOURCE_DIR}" archive --format=tar
		"--prefix=${source_name}/" "--add-virtual-file=${source_name}/cmake/source-version:${QUILLON_VERSION}\n" HEAD
		COMMAND "${GZIP}" -9n
		OUTPUT_FILE "${out}/${source_name}.tar.gz"
		RESULT_VARIABLE rc ERROR_VARIABLE err)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "git archive failed (${rc}): ${err}")
	endif()
else()
	message(STATUS "not a git checkout: no source archive")
endif()

# Files of this version: the name goes on after the version with - _ or .
string(REGEX REPLACE "([.+])" "\\\\\\1" version_pattern "${QUILLON_VERSION}")
file(GLOB present RELATIVE "${out}" "${out}/*")
set(sums "")
set(names)
foreach(file IN LISTS CPACK_PACKAGE_FILES)
	get_filename_component(name "${file}" NAME)
	list(APPEND names "${name}")
	set(path_${name} "${file}")
endforeach()
foreach(name IN LISTS present)
	if(NOT IS_DIRECTORY "${out}/${name}" AND NOT name IN_LIST names)
		list(APPEND names "${name}")
		set(path_${name} "${out}/${name}")
	endif()
endforeach()
list(SORT names)
foreach(name IN LISTS names)
	if(name MATCHES "${version_pattern}[-_.]")
		file(SHA256 "${path_${name}}" sum)
		string(APPEND sums "${sum}  ${name}\n")
	endif()
endforeach()
file(WRITE "${out}/SHA256SUMS" "${sums}")
