# Configures the project as on a machine without GoogleTest: the configure
# step must stop with the way to go on, and go through with the tests off.
set(tree ${WORK_DIR}/without-gtest)
file(REMOVE_RECURSE ${tree})

execute_process(
	COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree}
		-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUILLON_GTEST_SOURCE_DIR=${tree}/none
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
	message(FATAL_ERROR "configuring without GoogleTest went through:\n${out}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
foreach(hint "apt-get install libgtest-dev" "-DBUILD_TESTING=OFF")
	string(FIND "${said}" "${hint}" at)
	if(at LESS 0)
		message(FATAL_ERROR "the complaint does not say \"${hint}\":\n${err}")
	endif()
endforeach()

file(REMOVE_RECURSE ${tree})
execute_process(
	COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${tree} -DBUILD_TESTING=OFF
		-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DQUILLON_GTEST_SOURCE_DIR=${tree}/none
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "configuring with -DBUILD_TESTING=OFF failed:\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${tree})
