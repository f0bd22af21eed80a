/* A program of somebody else's, built against the installed interfaces. */
#include <stdint.h>
#include <stdio.h>

#include <quillon-vireo.h>
#include <quillon.h>

/* Checks that a C program can be built against the installed headers and reach both libraries: it
   reads the tape firmware version, sends the bootloader request, and exits with 0 only if both
   checks pass. */
static int tape_firmware_ok(void)
{
	quill_driver *tape = NULL;
	int32_t status = 0;
	int ok = 0;

	if (quill_driver_open_ex(&tape, NULL) != 0)
		return 0;
	ok = quill_tap_get_ver(tape, &status) == 1 && status == QUILL_TAPE_VERSION;
	quill_driver_close(tape);
	return ok;
}

static int vireo_bootloader_ok(void)
{
	quillon_plugin_driver *vireo = NULL;
	int ok = 0;

	if (quillon_plugin_init() != 0)
		return 0;
	if (quillon_plugin_driver_open(&vireo, NULL) == 0) {
		ok = vireo_plugin_control_msg(vireo, VIREO_REQUEST_ENTER_BOOTLOADER) == 0;
		quillon_plugin_driver_close(vireo);
	}
	quillon_plugin_uninit();
	return ok;
}

int main(void)
{
	/* The vireo check is skipped once the tape check has failed. */
	int ok = tape_firmware_ok() && vireo_bootloader_ok();

	printf("consumer: %s\n", ok ? "ok" : "failed");
	return ok ? 0 : 1;
}
