/*
 * Plays the platform's own libquillon-vireo.so.1 in the tests: a
 * healthy vireo adapter that appends the name of every call to the file
 * named by PLATFORM_STANDIN_LOG.
 *
 * Built with -DWITHOUT_<name>, it lacks the function <name>: a library
 * of another version.
 */
#include "quillon-vireo.h"
#include "standin_log.h"

static quillon_plugin_driver *const the_driver = (quillon_plugin_driver *)&the_driver;

#ifndef WITHOUT_quillon_plugin_init
int quillon_plugin_init(void)
{
	note("quillon_plugin_init");
	return 0;
}
#endif

#ifndef WITHOUT_quillon_plugin_driver_open
int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	(void)serial;
	note("quillon_plugin_driver_open");
	*handle = the_driver;
	return 0;
}
#endif

#ifndef WITHOUT_vireo_plugin_control_msg
int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	(void)handle;
	note("vireo_plugin_control_msg");
	linger();
	return request == VIREO_REQUEST_ENTER_BOOTLOADER ? 0 : -1;
}
#endif

#ifndef WITHOUT_quillon_plugin_driver_close
int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	(void)handle;
	note("quillon_plugin_driver_close");
	return 0;
}
#endif

#ifndef WITHOUT_quillon_plugin_uninit
int quillon_plugin_uninit(void)
{
	note("quillon_plugin_uninit");
	return 0;
}
#endif
