/*
 * Plays the platform's own libquillon-vireo.so.1 in the package tests: a
 * healthy vireo adapter that appends the name of every call to the file
 * named by PLATFORM_STANDIN_LOG.
 */
#include <stdio.h>
#include <stdlib.h>

#include "quillon-vireo.h"

static quillon_plugin_driver *const the_driver = (quillon_plugin_driver *)&the_driver;

static void note(const char *call)
{
	const char *path = getenv("PLATFORM_STANDIN_LOG");
	FILE *log = path != NULL ? fopen(path, "a") : NULL;

	if (log != NULL) {
		fprintf(log, "platform %s\n", call);
		fclose(log);
	}
}

int quillon_plugin_init(void)
{
	note("quillon_plugin_init");
	return 0;
}

int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	(void)serial;
	note("quillon_plugin_driver_open");
	*handle = the_driver;
	return 0;
}

int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	(void)handle;
	note("vireo_plugin_control_msg");
	return request == VIREO_REQUEST_ENTER_BOOTLOADER ? 0 : -1;
}

int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	(void)handle;
	note("quillon_plugin_driver_close");
	return 0;
}

int quillon_plugin_uninit(void)
{
	note("quillon_plugin_uninit");
	return 0;
}
