/*
 * Plays the platform's own libquillon-vireo.so.1 in the package tests: a
 * healthy vireo adapter that appends the name of every call to the file
 * named by PLATFORM_STANDIN_LOG.
 */
#include "quillon-vireo.h"
#include "standin_log.h"

static quillon_plugin_driver *const the_driver = (quillon_plugin_driver *)&the_driver;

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
	linger();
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
