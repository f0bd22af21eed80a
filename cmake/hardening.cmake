# Hardening of the programs and the adapter libraries in optimised builds,
# as Debian's dpkg-buildflags gives it with hardening=+all (Debian 12:
# stack protector, fortified string and format functions, format checks,
# full RELRO with immediate binding), and position-independent executables.
# Build paths are mapped away, so that two checkouts build the same bytes.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The bench's C baseline links these too, to be built like the programs.
add_library(quillon_hardening INTERFACE)
target_link_libraries(quillon_code_options INTERFACE quillon_hardening)
set(optimised $<NOT:$<CONFIG:Debug>>)
# A Debian package build (QUILLON_PACKAGE_BUILD, which debian/rules sets)
# gets its flags from dh, hardening and path maps included: they are taken
# as they are, and none added. Nothing in the environment chooses that.
if(QUILLON_PACKAGE_BUILD)
	message(STATUS "Hardening flags: those of the package build")
	return()
endif()
if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
	target_compile_options(quillon_hardening INTERFACE
		-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
		-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
	# Where dpkg-buildflags is installed, its flags for the target's
	# architecture, for each language its own (C's may hold what C++
	# refuses, such as -Werror=implicit-function-declaration), less what
	# the build type and the lines above choose (-g, -O, the path maps);
	# elsewhere Debian 12's.
	set(hardening_c -Wformat -Werror=format-security -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
	set(hardening_cxx ${hardening_c})
	set(hardening_link -Wl,-z,relro -Wl,-z,now)
	find_program(DPKG_BUILDFLAGS dpkg-buildflags)
	if(DPKG_BUILDFLAGS AND QUILLON_DEBIAN_ARCH)
		set(flags)
		foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
			execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
				DEB_HOST_ARCH=${QUILLON_DEBIAN_ARCH} ${DPKG_BUILDFLAGS} --get ${kind}
				RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
			if(NOT rc EQUAL 0)
				message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${rc}): ${err}")
			endif()
			separate_arguments(out UNIX_COMMAND "${out}")
			list(FILTER out EXCLUDE REGEX "^-(g|O.*|f(file|debug|macro)-prefix-map=.*)$")
			set(flags_${kind} ${out})
		endforeach()
		set(hardening_c ${flags_CPPFLAGS} ${flags_CFLAGS})
		set(hardening_cxx ${flags_CPPFLAGS} ${flags_CXXFLAGS})
		set(hardening_link ${flags_LDFLAGS})
		message(STATUS "Hardening flags from dpkg-buildflags: C ${hardening_c}; C++ ${hardening_cxx}; link ${hardening_link}")
	endif()
	target_compile_options(quillon_hardening INTERFACE
		"$<$<AND:${optimised},$<COMPILE_LANGUAGE:C>>:${hardening_c}>"
		"$<$<AND:${optimised},$<COMPILE_LANGUAGE:CXX>>:${hardening_cxx}>")
	target_link_options(quillon_hardening INTERFACE ${hardening_link})
endif()
