# Run by cpack after it installed the files into the staging folder and
# before it packs them, and by cpack-archives.cmake over the merged tree:
# gives every staged file the same permission bits whoever built it
# (u=rwX,go=rX, whatever the umask) and, when SOURCE_DATE_EPOCH is set,
# that time, so that the packages are the same from every checkout.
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
