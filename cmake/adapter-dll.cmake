# How a program reaches its adapter library.
#
#   quillon_adapter_library(TARGET LIBRARY)
#
# On Linux (and anywhere but Windows), TARGET links LIBRARY at load time.
# On Windows, where the loader would look for the DLL in the current folder
# before PATH, TARGET loads it at its first call instead and looks for it
# itself, never in the current folder: TARGET's windows/<library>_dll.cpp
# finds each function (named in calls/) through windows/adapter_dll.cpp. The DLL is still
# built with TARGET, so that the build tree has it beside the program.
# There, too, windows/interrupt.cpp gives Ctrl-C and Ctrl-Break Windows' own
# exit status, and the mark of a run of quillon-sim (simulators/common)
# keeps a program inside one on the simulated DLL.
function(quillon_adapter_library target lib)
	if(NOT WIN32)
		target_link_libraries(${target} PRIVATE ${lib})
		return()
	endif()
	string(REPLACE "-" "_" stub ${lib})
	string(TOUPPER ${stub} macro)
	target_sources(${target} PRIVATE windows/${stub}_dll.cpp ${PROJECT_SOURCE_DIR}/windows/adapter_dll.cpp
		${PROJECT_SOURCE_DIR}/windows/system_message.cpp ${PROJECT_SOURCE_DIR}/windows/interrupt.cpp
		${PROJECT_SOURCE_DIR}/windows/console_text.cpp ${PROJECT_SOURCE_DIR}/windows/run_mark.cpp)
	target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/calls
		${PROJECT_SOURCE_DIR}/windows)
	target_compile_definitions(${target} PRIVATE ${macro}_STATIC)
	add_dependencies(${target} ${lib})
endfunction()
