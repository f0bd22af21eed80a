/*
 * Plays the platform's own libquillon-vireo.so.1 in the tests: a
 * healthy vireo adapter, or one that answers as PLATFORM_STANDIN_ANSWERS
 * says, that appends the name of every call to the file
 * named by PLATFORM_STANDIN_LOG.
 *
 * Built with -DWITHOUT_<name>, it lacks the function <name>: a library
 * of another version.
 */
#include "quillon-vireo.h"
#include "standin_log.h"

static quillon_plugin_driver *const the_driver = (quillon_plugin_driver *)&the_driver;

/* The result the test asked for under key, or healthy's. */
static int result_of(const char *key, int healthy)
{
	int result = healthy;
	int32_t unused = 0;
	int writes = 1;

	answer(key, &result, &unused, &writes);
	return result;
}

#ifndef WITHOUT_quillon_plugin_init
int quillon_plugin_init(void)
{
	note("quillon_plugin_init");
	return result_of("init", 0);
}
#endif

#ifndef WITHOUT_quillon_plugin_driver_open
int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	int result = 0;

	(void)serial;
	note("quillon_plugin_driver_open");
	result = result_of("open", 0);
	if (result == 0)
		*handle = the_driver;
	return result;
}
#endif

#ifndef WITHOUT_vireo_plugin_control_msg
int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	(void)handle;
	note("vireo_plugin_control_msg");
	linger();
	return result_of("control", request == VIREO_REQUEST_ENTER_BOOTLOADER ? 0 : -1);
}
#endif

#ifndef WITHOUT_quillon_plugin_driver_close
int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	(void)handle;
	note("quillon_plugin_driver_close");
	return result_of("close", 0);
}
#endif

#ifndef WITHOUT_quillon_plugin_uninit
int quillon_plugin_uninit(void)
{
	note("quillon_plugin_uninit");
	return result_of("uninit", 0);
}
#endif
