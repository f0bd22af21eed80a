# Packages, all from one run of cpack in the build tree:
#   Linux:   the .debs (see the components in cmake/install.cmake) and a
#            .tar.gz of the whole tree
#   Windows: a .zip and an NSIS installer (when makensis is found)
set(CPACK_PACKAGE_NAME quillon-tools)
set(CPACK_PACKAGE_VENDOR "quillon tools developers")
set(CPACK_PACKAGE_CONTACT "quillon tools developers <dev@quillon-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
	"Tape motor and vireo bootloader tools for Commodore drives on USB adapters")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_VERSION ${QUILLON_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${QUILLON_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
	set(CPACK_COMPONENTS_ALL tools sim dev)
else()
	set(CPACK_COMPONENTS_ALL tools sim simlibs dev)
endif()
# The same bytes from every checkout and builder (see the two scripts).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-staging.cmake)
# After them, a source archive of the commit and SHA256SUMS beside the
# packages (cmake/cpack-release.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack-archives.cmake ${PROJECT_SOURCE_DIR}/cmake/cpack-release.cmake)

set(CPACK_COMPONENT_TOOLS_DISPLAY_NAME "Programs")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "motorswitch and vireoboot")
set(CPACK_COMPONENT_TOOLS_REQUIRED ON)
set(CPACK_COMPONENT_SIM_DISPLAY_NAME "Simulated adapters (quillon-sim)")
set(CPACK_COMPONENT_SIM_DESCRIPTION
	"quillon-sim COMMAND runs a command on simulated tape and vireo adapters. The programs themselves always use the platform's DLLs.")
set(CPACK_COMPONENT_DEV_DISPLAY_NAME "Development files")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Headers, import libraries, CMake package and pkg-config files")
set(CPACK_COMPONENT_DEV_DISABLED ON)

if(WIN32)
	include(cmake/nsis.cmake)
else()
	set(CPACK_GENERATOR TGZ DEB)
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
	set(CPACK_DEB_COMPONENT_INSTALL ON)
	set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
	set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
	# Upstream version and Debian revision: 1.0.0-1. The .debs carry
	# CHANGELOG.md as the upstream changelog, changelog.gz, and their own
	# as changelog.Debian.gz.
	set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
	# Debug symbols of the stripped programs and libraries, in
	# <package>-dbgsym .ddebs.
	set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
	set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
	# The package architecture of the target, also when cross-compiling.
	if(QUILLON_DEBIAN_ARCH)
		set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILLON_DEBIAN_ARCH})
	endif()
	# The C library dependency comes from dpkg-shlibdeps; the adapter
	# libraries are named by hand: the platform's soname packages, or
	# quillon-sim.
	find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
	if(DPKG_SHLIBDEPS)
		set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
		set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QUILLON_SIM_BUILD_DIR})
	else()
		message(WARNING "dpkg-shlibdeps not found: the .debs depend on libc6 with no version")
		set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
	endif()

	set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${PROJECT_NAME})
	set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
	set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libquillon1 | quillon-sim, libquillon-vireo1 | quillon-sim")
	set(CPACK_DEBIAN_TOOLS_DESCRIPTION
		"tape motor and vireo bootloader tools for Commodore drives
motorswitch switches the motor of a Commodore 1530/1531 cassette drive on
or off through the Arrowreel tape adapter behind an Arrowdisk USB adapter,
checks the tape firmware version and explains every failure in plain words.
vireoboot puts the vireo USB adapter into its bootloader mode, so that a
firmware update program can load new firmware into it.
.
The tools use the platform's libquillon1 and libquillon-vireo1. To try them
without hardware, run them through quillon-sim, from the package of that
name.")

	set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${dev_package})
	set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
	set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "quillon-sim-libs (= ${QUILLON_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
	set(CPACK_DEBIAN_DEV_DESCRIPTION
		"development files for the quillon adapter libraries
Headers, development links, a CMake package (find_package(quillon)) and
pkg-config files for programs that use the quillon core driver library and
the quillon-vireo plug-in library. They link against the simulated
libraries of quillon-sim-libs, which have the platform's sonames: the programs
built run on the platform's libraries, or on the simulated ones through
quillon-sim.")

	# The runner, and the simulated libraries in a folder of their own that
	# no library search looks into: the packages install beside the
	# platform's libquillon1 and libquillon-vireo1 and change nothing for
	# other programs. The libraries, like the -dev package, install for
	# several architectures at once ("Multi-Arch: same", written by
	# cmake/cpack-archives.cmake).
	set(CPACK_DEBIAN_SIMLIBS_PACKAGE_NAME quillon-sim-libs)
	set(CPACK_DEBIAN_SIMLIBS_PACKAGE_SECTION libs)
	set(CPACK_DEBIAN_SIMLIBS_DESCRIPTION
		"simulated quillon adapter libraries, for quillon-sim
Simulated stand-ins for the platform's libquillon.so.1 and
libquillon-vireo.so.1, with the same interface, in a folder that no
library search looks into: only quillon-sim puts them first, for the one
command it runs. See quillon-sim(1).")
	set(CPACK_DEBIAN_SIM_PACKAGE_NAME quillon-sim)
	set(CPACK_DEBIAN_SIM_PACKAGE_SECTION utils)
	set(CPACK_DEBIAN_SIM_DESCRIPTION
		"run the quillon tools on simulated adapters, for trying them without hardware
quillon-sim COMMAND runs the command, and every program it starts, on
simulated stand-ins for the platform's libquillon.so.1 and
libquillon-vireo.so.1, with the same interface. They simulate the Arrowdisk
and Arrowreel tape adapters and the vireo USB adapter in memory: healthy by
default, failing in any way a program must handle when asked to, and
recording every call they receive when asked to. Programs not started
through quillon-sim keep using the platform's libraries.")
endif()

# Settings that differ between the generators of one run.
configure_file(cmake/cpack-options.cmake.in ${PROJECT_BINARY_DIR}/cpack-options.cmake.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/cpack-options.cmake INPUT ${PROJECT_BINARY_DIR}/cpack-options.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-options.cmake)

include(CPack)
