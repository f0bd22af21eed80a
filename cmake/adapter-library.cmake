# How a program reaches its adapter library.
#
#   quillon_adapter_library(TARGET LIBRARY)
#
# TARGET loads LIBRARY at its first call rather than linking it, and looks
# up each of its functions (named in calls/) before that call: TARGET's
# <library>_library.cpp stands in for the functions, through
# linux/adapter_library.cpp (the loader's own search, into the global
# scope, where a preloaded capture layer comes first) or, on Windows,
# windows/adapter_dll.cpp (its own search, never the current folder, and
# inside quillon-sim only the run's simulated DLL). The library is still
# built with TARGET, so that the build tree has it beside the program.
# On Windows, too, windows/interrupt.cpp gives Ctrl-C and Ctrl-Break
# Windows' own exit status.
function(quillon_adapter_library target lib)
	string(REPLACE "-" "_" stub ${lib})
	string(TOUPPER ${stub} macro)
	target_sources(${target} PRIVATE ${stub}_library.cpp)
	target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/calls)
	target_compile_definitions(${target} PRIVATE ${macro}_STATIC)
	add_dependencies(${target} ${lib})
	if(NOT WIN32)
		target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/linux/adapter_library.cpp)
		target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
		return()
	endif()
	target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/windows/adapter_dll.cpp
		${PROJECT_SOURCE_DIR}/windows/system_message.cpp ${PROJECT_SOURCE_DIR}/windows/interrupt.cpp
		${PROJECT_SOURCE_DIR}/windows/console_text.cpp ${PROJECT_SOURCE_DIR}/windows/run_mark.cpp)
	target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/windows)
endfunction()
