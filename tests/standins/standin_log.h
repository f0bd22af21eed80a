/*
 * The call log of the stand-ins for the platform's libraries: each call
 * appends "platform <name>" to the file named by PLATFORM_STANDIN_LOG, so
 * that a test can tell that the platform's library answered and not the
 * simulated one. The requests can also be made to take a while.
 */
#ifndef STANDIN_LOG_H
#define STANDIN_LOG_H

#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

static void note(const char *call)
{
	const char *path = getenv("PLATFORM_STANDIN_LOG");
	FILE *log = path != NULL ? fopen(path, "a") : NULL;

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

#endif
