// vireoboot: restarts the vireo USB adapter into its bootloader, so that a
// firmware update program can load new firmware into it.
//
// Takes no arguments (any given are ignored) and prints only on standard
// error. Exit status: 0 when the adapter is in bootloader mode, 1 when the
// adapter could not be set up or refused the request.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "quillon-vireo.h"

int main(int, char *[])
{
	quillon_plugin_driver *handle = nullptr;
	int rc = 0;

#ifdef SIGPIPE
	// A reader that goes away early (grep -q, head) makes the output calls
	// fail; the run still goes on to close the adapter and shut down.
	signal(SIGPIPE, SIG_IGN);
#endif
	if (quillon_plugin_init() != 0 || quillon_plugin_driver_open(&handle, nullptr) != 0) {
		fprintf(stderr, "initialization error, aborting\n");
		exit(1);
	}

	rc = vireo_plugin_control_msg(handle, VIREO_REQUEST_ENTER_BOOTLOADER);
	if (rc != 0) {
		fprintf(stderr, "error entering bootloader mode, aborting\n");
	} else {
		fprintf(stderr, "Success. vireo now in bootloader mode.\n");
		fprintf(stderr, "Run your firmware update program now.\n");
	}

	quillon_plugin_driver_close(handle);
	quillon_plugin_uninit();

	// A refused request is a failure: the firmware updater must not run.
	exit(rc != 0 ? 1 : 0);
}
