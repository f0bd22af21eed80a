# Renders a man page with every groff warning turned on; any message fails.
# cmake -DGROFF=... -DPAGE=... -P check_man.cmake
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
	message(FATAL_ERROR "groff on ${PAGE} (${rc}):\n${out}${err}")
endif()
