# Run by cpack after it made its packages, so that they are the same
# whoever builds them:
# - a .tar.gz or .zip is written again from the staging folder with entries
#   in name order, owned by 0/0 and, when SOURCE_DATE_EPOCH is set, all of
#   that time. CPack's own archives record the builder's user and group,
#   the staging folder's order and, in a .zip, access times.
# - a .deb gets mode 100644 on its ar members, which CPack takes from the
#   builder's umask.
# - a -dbgsym .ddeb is built again with dpkg-deb, its md5sums naming the
#   files by their paths in the package (CPack writes the staging folder's
#   absolute paths there), with Debian's modes and doc folder link; so is
#   each package of QUILLON_MULTIARCH_SAME, with "Multi-Arch: same" (CPack
#   of CMake 3.25 cannot write the field).
if(CPACK_GENERATOR STREQUAL "DEB")
	find_program(DPKG_DEB dpkg-deb)
	foreach(deb IN LISTS CPACK_PACKAGE_FILES)
		get_filename_component(name "${deb}" NAME)
		string(REGEX REPLACE "_.*$" "" package "${name}")
		set(multiarch_same OFF)
		if(package IN_LIST QUILLON_MULTIARCH_SAME)
			set(multiarch_same ON)
		elseif(NOT deb MATCHES "\\.ddeb$")
			continue()
		endif()
		if(NOT DPKG_DEB)
			message(FATAL_ERROR "dpkg-deb is needed to mend ${deb}")
		endif()
		set(tree "${deb}.tree")
		file(REMOVE_RECURSE "${tree}")
		execute_process(COMMAND ${DPKG_DEB} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
		if(multiarch_same)
			file(READ "${tree}/DEBIAN/control" control)
			string(STRIP "${control}" control)
			file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
		else()
			file(STRINGS "${tree}/DEBIAN/md5sums" lines)
			set(md5sums "")
			foreach(line IN LISTS lines)
				string(REGEX REPLACE "^([0-9a-f]+)  .*-dbgsym/(usr/.*)$" "\\1  \\2" line "${line}")
				string(APPEND md5sums "${line}\n")
			endforeach()
			file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
			# As Debian's own: the debug files not executable, and the
			# doc folder a link to that of the package they belong to.
			string(REGEX REPLACE "-dbgsym$" "" package "${package}")
			file(MAKE_DIRECTORY "${tree}/usr/share/doc")
			file(CREATE_LINK "${package}" "${tree}/usr/share/doc/${package}-dbgsym" SYMBOLIC)
		endif()
		set(staging "${CPACK_TEMPORARY_DIRECTORY}")
		set(CPACK_TEMPORARY_DIRECTORY "${tree}")
		set(QUILLON_TREE_ONLY ON)
		include(${CMAKE_CURRENT_LIST_DIR}/cpack-staging.cmake)
		set(QUILLON_TREE_ONLY OFF)
		set(CPACK_TEMPORARY_DIRECTORY "${staging}")
		file(GLOB_RECURSE debug_files "${tree}/usr/lib/debug/*")
		if(debug_files)
			file(CHMOD ${debug_files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
		endif()
		execute_process(COMMAND ${DPKG_DEB} --root-owner-group -b "${tree}" "${deb}"
			OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
		file(REMOVE_RECURSE "${tree}")
	endforeach()
	find_program(DD dd)
	if(NOT DD)
		message(WARNING "dd is needed to fix the member modes of the .debs")
		return()
	endif()
	foreach(deb IN LISTS CPACK_PACKAGE_FILES)
		file(SIZE "${deb}" deb_size)
		set(header 8) # after "!<arch>\n"
		while(header LESS deb_size)
			math(EXPR size_offset "${header} + 48")
			file(READ "${deb}" member_size OFFSET ${size_offset} LIMIT 10)
			string(STRIP "${member_size}" member_size)
			math(EXPR mode_offset "${header} + 40")
			execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "100644  "
				COMMAND ${DD} of=${deb} bs=1 seek=${mode_offset} conv=notrunc status=none
				COMMAND_ERROR_IS_FATAL ANY)
			math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
		endwhile()
	endforeach()
	return()
endif()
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
