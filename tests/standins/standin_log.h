/*
 * The call log of the stand-ins for the platform's libraries: each call
 * appends "platform <name>" to the file named by PLATFORM_STANDIN_LOG, so
 * that a test can tell that the platform's library answered and not the
 * simulated one. The requests can also be made to take a while, and to
 * give other answers than a healthy adapter's.
 */
#ifndef STANDIN_LOG_H
#define STANDIN_LOG_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

/* A program whose environment was cleared logs to this file, where a test
 * made it: never created here. */
#ifndef STANDIN_FALLBACK_LOG
#define STANDIN_FALLBACK_LOG "/var/tmp/quillon-platform-standin.log"
#endif

static void note(const char *call)
{
	const char *path = getenv("PLATFORM_STANDIN_LOG");
	FILE *log = path != NULL ? fopen(path, "a") : NULL;

#ifndef _WIN32
	if (path == NULL)
		log = fopen(STANDIN_FALLBACK_LOG, "r+");
	if (log != NULL && path == NULL)
		fseek(log, 0, SEEK_END);
#endif
	if (log != NULL) {
		fprintf(log, "platform %s\n", call);
		fclose(log);
	}
}

/* Takes PLATFORM_STANDIN_DELAY seconds, if that is set: a request under
 * way for that long, for a test to interrupt. */
static void linger(void)
{
	const char *seconds = getenv("PLATFORM_STANDIN_DELAY");
	int n = seconds != NULL ? atoi(seconds) : 0;

	if (n > 0) {
#ifdef _WIN32
		Sleep((DWORD)n * 1000);
#else
		sleep((unsigned)n);
#endif
	}
}

/* What a call answers: PLATFORM_STANDIN_ANSWERS holds blank-separated
 * items "CALL=RESULT", "CALL=RESULT:STATUS" or "CALL=RESULT:none" (no status
 * written), CALL as the simulators' settings name it (open, get_ver, ...).
 * Leaves *result and *status alone for a call that is not named; sets
 * *writes to 0 for "none". */
static void answer(const char *call, int *result, int32_t *status, int *writes)
{
	const char *answers = getenv("PLATFORM_STANDIN_ANSWERS");
	size_t len = strlen(call);

	for (const char *p = answers; p != NULL && *p != '\0'; p++) {
		if ((p == answers || p[-1] == ' ') && strncmp(p, call, len) == 0 && p[len] == '=') {
			char *end = NULL;
			*result = (int)strtol(p + len + 1, &end, 0);
			if (*end == ':' && strncmp(end + 1, "none", 4) == 0)
				*writes = 0;
			else if (*end == ':')
				*status = (int32_t)strtol(end + 1, NULL, 0);
			return;
		}
	}
}

#endif
