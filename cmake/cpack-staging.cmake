# Run by cpack after it installed the files into the staging folder and
# before it packs them; cpack-archives.cmake runs its second half, with
# QUILLON_TREE_ONLY, over a tree of its own. That half gives every staged
# file the same permission bits whoever built it (u=rwX,go=rX, whatever
# the umask) and, when SOURCE_DATE_EPOCH is set, that time, so that the
# packages are the same from every checkout.
# The .debs: in each package's /usr/share/doc/<package>, Debian's files in
# place of the plain install's README.md, CHANGELOG.md and LICENSE: the
# copyright, the Debian changelog (changelog.Debian.gz) and, with the
# programs, README.md.gz and CHANGELOG.md as the upstream changelog.gz.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT QUILLON_TREE_ONLY)
	set(debian "${QUILLON_BINARY_DIR}/debian")
	foreach(component IN LISTS CPACK_COMPONENTS_ALL)
		set(doc "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc")
		string(TOUPPER ${component} upper)
		set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
		if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/${component}" OR NOT package)
			message(FATAL_ERROR "no staging folder or package name for the component ${component}")
		endif()
		file(REMOVE_RECURSE "${doc}/${CPACK_PACKAGE_NAME}")
		set(files "${QUILLON_SOURCE_DIR}/cmake/debian/copyright" "${debian}/changelog.Debian.gz")
		if(component STREQUAL "tools")
			list(APPEND files "${debian}/README.md.gz" "${debian}/changelog.gz")
		endif()
		file(COPY ${files} DESTINATION "${doc}/${package}")
	endforeach()
endif()

find_program(CHMOD chmod)
find_program(TOUCH touch)
find_program(FIND find)
if(NOT CHMOD OR NOT TOUCH OR NOT FIND)
	message(STATUS "chmod, touch or find missing: staged files left as they are")
	return()
endif()
execute_process(COMMAND ${CHMOD} -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
	execute_process(COMMAND ${FIND} "${CPACK_TEMPORARY_DIRECTORY}"
		-exec ${TOUCH} -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
		COMMAND_ERROR_IS_FATAL ANY)
endif()
