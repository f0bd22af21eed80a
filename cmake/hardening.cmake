# Hardening of the programs and the adapter libraries in optimised builds,
# the same as Debian's dpkg-buildflags gives with hardening=+all: stack
# protector, fortified string and format functions, format checks, full
# RELRO with immediate binding, and position-independent executables.
# Build paths are mapped away, so that two checkouts build the same bytes.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# The bench's C baseline links these too, to be built like the programs.
add_library(quillon_hardening INTERFACE)
target_link_libraries(quillon_code_options INTERFACE quillon_hardening)
set(optimised $<NOT:$<CONFIG:Debug>>)
if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
	target_compile_options(quillon_hardening INTERFACE
		-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
		-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
	target_compile_options(quillon_hardening INTERFACE
		-Wformat -Werror=format-security
		$<${optimised}:-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
	target_link_options(quillon_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
