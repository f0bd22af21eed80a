# The version that the packages, the programs' version information and the
# man pages carry, QUILLON_VERSION:
#   - a build of the release tag v<PROJECT_VERSION>: PROJECT_VERSION (1.1.0);
#   - a commit before that tag: a snapshot of the release to come, which
#     package tools order before it, from the commit's time (UTC) and hash:
#     1.1.0~git20261219.055452.e3f7512;
#   - a commit after the tag (the tag is its ancestor): a snapshot that they
#     order after the release, 1.1.0+git20261220.101500.0a1b2c3;
#   - a source archive (made by the release step) carries the version of
#     its commit in cmake/source-version.
# QUILLON_VERSION_ORDER is the same order in numbers that Windows
# installers can compare (MAJOR.MINOR.PATCH.KIND.DATE.TIME, KIND 0 before
# the release, 1 the release, 2 after it), QUILLON_VERSION_NUMERIC the
# four numbers of Windows' version information.
# The same commit always gives the same version, whoever builds it.
# PROJECT_VERSION stays the interface's version: sonames, the CMake package
# and the pkg-config files.
set(QUILLON_VERSION ${PROJECT_VERSION})
set(QUILLON_COMMIT "")
set(source_version_file ${PROJECT_SOURCE_DIR}/cmake/source-version)
find_package(Git QUIET)
if(EXISTS ${source_version_file})
	file(STRINGS ${source_version_file} QUILLON_VERSION LIMIT_COUNT 1)
elseif(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
	execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
		${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%H%n%cd --date=format-local:%Y%m%d.%H%M%S
		RESULT_VARIABLE rc OUTPUT_VARIABLE head ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
	# The commit's time as a Debian changelog entry gives it.
	execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC LC_ALL=C
		${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 "--date=format-local:%a, %d %b %Y %H:%M:%S +0000" --format=%cd
		OUTPUT_VARIABLE QUILLON_COMMIT_DATE ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
	execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} tag --points-at HEAD
		RESULT_VARIABLE tag_rc OUTPUT_VARIABLE tags ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(rc EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9.]+)$")
		set(QUILLON_COMMIT ${CMAKE_MATCH_1})
		set(commit_time ${CMAKE_MATCH_2})
		string(SUBSTRING ${QUILLON_COMMIT} 0 7 short_hash)
		string(REPLACE "\n" ";" tags "${tags}")
		if(NOT tag_rc EQUAL 0 OR NOT "v${PROJECT_VERSION}" IN_LIST tags)
			execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} merge-base --is-ancestor
				refs/tags/v${PROJECT_VERSION} HEAD
				RESULT_VARIABLE released OUTPUT_QUIET ERROR_QUIET)
			if(released EQUAL 0)
				set(QUILLON_VERSION ${PROJECT_VERSION}+git${commit_time}.${short_hash})
			else()
				set(QUILLON_VERSION ${PROJECT_VERSION}~git${commit_time}.${short_hash})
			endif()
		endif()
		# A new commit or tag makes the build configure again.
		execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} symbolic-ref -q HEAD
			OUTPUT_VARIABLE branch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
		foreach(git_file HEAD packed-refs refs/tags ${branch})
			execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-path ${git_file}
				OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
			if(path AND EXISTS ${path})
				set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
			endif()
		endforeach()
	endif()
endif()
if(QUILLON_VERSION STREQUAL PROJECT_VERSION)
	set(QUILLON_VERSION_ORDER ${PROJECT_VERSION}.1.0.0)
elseif(QUILLON_VERSION MATCHES "^${PROJECT_VERSION}([~+])git([0-9]+)\\.([0-9]+)\\.[0-9a-f]+$")
	set(kind 0)
	if(CMAKE_MATCH_1 STREQUAL "+")
		set(kind 2)
	endif()
	# Without leading zeros, which would read as octal.
	math(EXPR date "${CMAKE_MATCH_2}")
	math(EXPR time "1${CMAKE_MATCH_3} - 1000000")
	set(QUILLON_VERSION_ORDER ${PROJECT_VERSION}.${kind}.${date}.${time})
else()
	message(FATAL_ERROR "version '${QUILLON_VERSION}' is not ${PROJECT_VERSION} or a snapshot of it")
endif()
set(QUILLON_VERSION_NUMERIC ${PROJECT_VERSION}.0)
message(STATUS "quillon tools version ${QUILLON_VERSION}")
