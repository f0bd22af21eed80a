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
# A Debian package build (debian/rules sets DEB_BUILD_MAINT_OPTIONS) gets
# its flags from dh, hardening and path maps included: they are taken as
# they are, and none added.
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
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
	# architecture, less what the build type and the lines above choose
	# (-g, -O, the path maps); elsewhere Debian 12's.
	set(hardening_compile -Wformat -Werror=format-security -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
	set(hardening_link -Wl,-z,relro -Wl,-z,now)
	find_program(DPKG_BUILDFLAGS dpkg-buildflags)
	if(DPKG_BUILDFLAGS AND QUILLON_DEBIAN_ARCH)
		set(flags)
		foreach(kind CPPFLAGS CFLAGS LDFLAGS)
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
		set(hardening_compile ${flags_CPPFLAGS} ${flags_CFLAGS})
		set(hardening_link ${flags_LDFLAGS})
		message(STATUS "Hardening flags from dpkg-buildflags: ${hardening_compile} ${hardening_link}")
	endif()
	target_compile_options(quillon_hardening INTERFACE $<${optimised}:${hardening_compile}>)
	target_link_options(quillon_hardening INTERFACE ${hardening_link})
endif()
