// Opens the tape adapter whose serial number is its first argument, and
// closes it: a program whose serial number and arguments come from
// outside, for the tests of what a capture shows of them. An open that
// fails and leaves a handle behind is said on standard output. With
// OPEN_ADAPTER_TRIES=N it tries the open up to N times, as a program that
// waits for its adapter does; with OPEN_ADAPTER_CLOSES=N it closes the
// adapter N times, as a program that misuses its handle does, and with
// OPEN_ADAPTER_CLOSES=exit once, in an exit handler put in place before
// its first call. With OPEN_ADAPTER_UNSETS=NAME, it removes the variable
// NAME from its environment before its first call.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quillon.h"

static quill_driver *handle;

static void close_at_exit(void)
{
	quill_driver_close(handle);
}

int main(int argc, char *argv[])
{
	const char *tries_setting = getenv("OPEN_ADAPTER_TRIES");
	const int tries = tries_setting != NULL ? atoi(tries_setting) : 1;
	int opened = -1;

	const char *closes_setting = getenv("OPEN_ADAPTER_CLOSES");
	const int at_exit = closes_setting != NULL && strcmp(closes_setting, "exit") == 0;

	if (argc < 2) {
		fprintf(stderr, "usage: open_adapter SERIAL [ARGUMENTS...]\n");
		return 2;
	}
	if (at_exit)
		atexit(close_at_exit);
	const char *unsets = getenv("OPEN_ADAPTER_UNSETS");
	if (unsets != NULL && *unsets != '\0')
		unsetenv(unsets);
	for (int i = 0; i < tries && opened != 0; i++) {
		opened = quill_driver_open_ex(&handle, argv[1]);
		if (opened != 0 && handle != NULL)
			printf("the open failed and left a handle\n");
	}
	if (opened != 0 || at_exit)
		return opened != 0;
	const int closes = closes_setting != NULL ? atoi(closes_setting) : 1;
	int closed = 0;
	for (int i = 0; i < closes; i++)
		closed = quill_driver_close(handle);
	return closed == 0 ? 0 : 1;
}
