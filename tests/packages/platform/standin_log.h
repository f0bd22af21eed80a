/*
 * The call log of the stand-ins for the platform's libraries: each call
 * appends "platform <name>" to the file named by PLATFORM_STANDIN_LOG, so
 * that a test can tell that the platform's library answered and not the
 * simulated one.
 */
#ifndef STANDIN_LOG_H
#define STANDIN_LOG_H

#include <stdio.h>
#include <stdlib.h>

static void note(const char *call)
{
	const char *path = getenv("PLATFORM_STANDIN_LOG");
	FILE *log = path != NULL ? fopen(path, "a") : NULL;

	if (log != NULL) {
		fprintf(log, "platform %s\n", call);
		fclose(log);
	}
}

#endif
