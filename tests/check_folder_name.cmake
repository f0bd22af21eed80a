# Runs a test program from a copy of the built programs in a folder whose
# name is not ASCII: the tests find the programs next to themselves by
# their own path, which must survive the trip.
#
# cmake -DBIN_DIR=... -DWORK_DIR=... -DTEST=name.exe -DEMULATOR=a|b|c -P check_folder_name.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB programs ${BIN_DIR}/*.exe ${BIN_DIR}/*.dll)
file(COPY ${programs} DESTINATION ${WORK_DIR}/bin)
# The simulated DLLs' folder beside bin\, as the runner has it.
file(COPY ${BIN_DIR}/../simulator DESTINATION ${WORK_DIR})
execute_process(COMMAND ${emulator} ${WORK_DIR}/bin/${TEST} --gtest_brief=1
	WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "${TEST} run from ${WORK_DIR} failed (${rc}):\n${out}")
endif()
