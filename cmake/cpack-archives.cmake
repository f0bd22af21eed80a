# Run by cpack after it made its archives, so that they are the same
# whoever builds them: a .tar.gz or .zip is written again from the staging
# folder with entries in name order, owned by 0/0 and, when
# SOURCE_DATE_EPOCH is set, all of that time. CPack's own archives record
# the builder's user and group, the staging folder's order and, in a .zip,
# access times.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
	return()
endif()
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(name "${CPACK_TEMPORARY_DIRECTORY}" NAME)
if(CPACK_ARCHIVE_COMPONENT_INSTALL)
	# One archive of several components: their staging folders merged.
	set(merged "${top}/merged/${name}")
	file(REMOVE_RECURSE "${top}/merged")
	file(MAKE_DIRECTORY "${merged}")
	foreach(component IN LISTS CPACK_COMPONENTS_ALL)
		file(GLOB entries "${CPACK_TEMPORARY_DIRECTORY}/${component}/*")
		file(COPY ${entries} DESTINATION "${merged}")
	endforeach()
	set(CPACK_TEMPORARY_DIRECTORY "${merged}")
	include(${CMAKE_CURRENT_LIST_DIR}/cpack-staging.cmake)
	set(top "${top}/merged")
endif()
if(CPACK_GENERATOR STREQUAL "TGZ")
	find_program(TAR NAMES gtar tar)
	find_program(GZIP gzip)
	execute_process(COMMAND ${TAR} --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
	if(NOT tar_version MATCHES "GNU tar" OR NOT GZIP)
		message(WARNING "GNU tar and gzip are needed for a reproducible .tar.gz; CPack's own is kept")
		return()
	endif()
	set(tar_options --sort=name --owner=0 --group=0 --numeric-owner --format=gnu)
	if(DEFINED ENV{SOURCE_DATE_EPOCH})
		list(APPEND tar_options --mtime=@$ENV{SOURCE_DATE_EPOCH})
	endif()
	foreach(archive IN LISTS CPACK_PACKAGE_FILES)
		execute_process(COMMAND ${TAR} ${tar_options} -C "${top}" -cf - "${name}"
			COMMAND ${GZIP} -9n
			OUTPUT_FILE "${archive}"
			COMMAND_ERROR_IS_FATAL ANY)
	endforeach()
else()
	# zip -X leaves out the extra fields with user, group and access time;
	# DOS times are local times, so the zone is fixed.
	find_program(ZIP zip)
	find_program(FIND find)
	find_program(SORT sort)
	if(NOT ZIP OR NOT FIND OR NOT SORT)
		message(WARNING "zip, find and sort are needed for a reproducible .zip; CPack's own is kept")
		return()
	endif()
	foreach(archive IN LISTS CPACK_PACKAGE_FILES)
		file(REMOVE "${archive}")
		execute_process(COMMAND ${FIND} "${name}"
			COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${SORT}
			COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -q -9 -@ "${archive}"
			WORKING_DIRECTORY "${top}"
			COMMAND_ERROR_IS_FATAL ANY)
	endforeach()
endif()
