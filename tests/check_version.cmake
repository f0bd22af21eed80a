# The version a build takes from git (cmake/version.cmake), in a small
# repository of its own: a snapshot's date and time are the commit's in
# UTC, whatever its time zone; before the release tag a snapshot sorts
# before the release (~git), after it after the release (+git), as dpkg
# orders them; the release tag, and only that tag, gives the plain
# version; a source archive's cmake/source-version wins.
# cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGIT=... -P check_version.cmake
set(repo ${WORK_DIR}/version-check)
file(REMOVE_RECURSE ${repo})
file(MAKE_DIRECTORY ${repo}/cmake)
file(COPY ${SOURCE_DIR}/cmake/version.cmake DESTINATION ${repo}/cmake)
file(WRITE ${repo}/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(quillon-tools VERSION 1.0.0 LANGUAGES NONE)
include(cmake/version.cmake)
")

function(git)
	execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t.invalid
		GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t.invalid
		"GIT_COMMITTER_DATE=2026-12-19T00:30:46+01:00" "GIT_AUTHOR_DATE=2026-12-19T00:30:46+01:00"
		${GIT} -C ${repo} ${ARGN}
		RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
	if(NOT rc EQUAL 0)
		message(FATAL_ERROR "git ${ARGN} failed (${rc}): ${err}")
	endif()
	set(out "${out}" PARENT_SCOPE)
endfunction()

find_program(DPKG dpkg)
# dpkg's order of two versions, where dpkg is installed.
function(expect_order lower higher)
	if(DPKG)
		execute_process(COMMAND ${DPKG} --compare-versions ${lower}-1 lt ${higher}-1 RESULT_VARIABLE rc)
		if(NOT rc EQUAL 0)
			message(FATAL_ERROR "dpkg does not order ${lower} before ${higher}")
		endif()
	endif()
endfunction()

function(expect_version what expected)
	execute_process(COMMAND ${CMAKE_COMMAND} -S ${repo} -B ${repo}/build
		RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
	if(NOT rc EQUAL 0 OR NOT out MATCHES "quillon tools version ([^\n]*)\n")
		message(FATAL_ERROR "${what}: configure failed (${rc}):\n${out}${err}")
	endif()
	if(NOT CMAKE_MATCH_1 STREQUAL expected)
		message(FATAL_ERROR "${what}: version ${CMAKE_MATCH_1}, expected ${expected}")
	endif()
endfunction()

git(init -q)
git(add -A)
git(commit -q -m first)
git(rev-parse HEAD)
string(SUBSTRING ${out} 0 7 hash)
expect_version("a commit of 00:30:46 at +01:00, before the release" 1.0.0~git20261218.233046.${hash})
expect_order(0.9.0+git20270101.000000.${hash} 1.0.0~git20261218.233046.${hash})
expect_order(1.0.0~git20261218.233046.${hash} 1.0.0)

# A release tag on another branch is not this commit's release.
git(checkout -q -b other)
git(commit -q --allow-empty -m elsewhere)
git(tag -a v1.0.0 -m release)
git(checkout -q -)
expect_version("the release tagged on another branch" 1.0.0~git20261218.233046.${hash})
git(tag -d v1.0.0)

git(tag v0.9.0)
git(tag -a v1.0.0 -m release)
expect_version("the release tag" 1.0.0)

git(commit -q --allow-empty -m second)
git(rev-parse HEAD)
string(SUBSTRING ${out} 0 7 hash)
git(tag v1.0.0-rc1)
expect_version("a commit after the release" 1.0.0+git20261218.233046.${hash})
expect_order(1.0.0 1.0.0+git20261218.233046.${hash})

file(REMOVE_RECURSE ${repo}/.git ${repo}/build)
file(WRITE ${repo}/cmake/source-version "1.0.0~git20261218.233046.${hash}\n")
expect_version("a source archive" 1.0.0~git20261218.233046.${hash})
file(REMOVE_RECURSE ${repo})
