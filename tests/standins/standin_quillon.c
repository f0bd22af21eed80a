/*
 * Plays the platform's own libquillon.so.1 in the tests: a healthy
 * adapter, or one that answers as PLATFORM_STANDIN_ANSWERS says, that appends the name of every call to the
 * file named by PLATFORM_STANDIN_LOG, so that a test can tell that the platform's library answered and not
 * the simulated one.
 *
 * Built with -DWITHOUT_<name>, it lacks the function <name>: a library
 * of another version.
 */
#include <stdint.h>

#include "quillon.h"
#include "standin_log.h"

static quill_driver *const the_driver = (quill_driver *)&the_driver;

#ifndef WITHOUT_quill_driver_open_ex
int quill_driver_open_ex(quill_driver **handle, const char *serial)
{
	int result = 0;
	int32_t unused = 0;
	int writes = 1;

	(void)serial;
	note("quill_driver_open_ex");
	answer("open", &result, &unused, &writes);
	if (result == 0)
		*handle = the_driver;
	return result;
}
#endif

/* A tape call that succeeds and writes value as its status, unless the
 * test asked for another answer under key. */
static int tape_answer(const char *call, const char *key, int32_t *status, int32_t value)
{
	int result = 1;
	int writes = 1;

	note(call);
	answer(key, &result, &value, &writes);
	if (writes)
		*status = value;
	return result;
}

#ifndef WITHOUT_quill_tap_get_ver
int quill_tap_get_ver(quill_driver *handle, int32_t *status)
{
	(void)handle;
	return tape_answer("quill_tap_get_ver", "get_ver", status, QUILL_TAPE_VERSION);
}
#endif

#ifndef WITHOUT_quill_tap_motor_on
int quill_tap_motor_on(quill_driver *handle, int32_t *status)
{
	(void)handle;
	int result = tape_answer("quill_tap_motor_on", "motor_on", status, QUILL_TAPE_MOTOR_ON);

	linger();
	return result;
}
#endif

#ifndef WITHOUT_quill_tap_motor_off
int quill_tap_motor_off(quill_driver *handle, int32_t *status)
{
	(void)handle;
	return tape_answer("quill_tap_motor_off", "motor_off", status, QUILL_TAPE_MOTOR_OFF);
}
#endif

#ifndef WITHOUT_quill_driver_close
int quill_driver_close(quill_driver *handle)
{
	int result = 0;
	int32_t unused = 0;
	int writes = 1;

	(void)handle;
	note("quill_driver_close");
	answer("close", &result, &unused, &writes);
	return result;
}
#endif
