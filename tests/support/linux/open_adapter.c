// Opens the tape adapter whose serial number is its first argument, and
// closes it: a program whose serial number and arguments come from
// outside, for the tests of what a capture shows of them. An open that
// fails and leaves a handle behind is said on standard output. With
// OPEN_ADAPTER_TRIES=N it tries the open up to N times, as a program that
// waits for its adapter does; with OPEN_ADAPTER_CLOSES=N it closes the
// adapter N times, as a program that misuses its handle does.
#include <stdio.h>
#include <stdlib.h>

#include "quillon.h"

int main(int argc, char *argv[])
{
	quill_driver *handle = NULL;
	const char *tries_setting = getenv("OPEN_ADAPTER_TRIES");
	const int tries = tries_setting != NULL ? atoi(tries_setting) : 1;
	int opened = -1;

	if (argc < 2) {
		fprintf(stderr, "usage: open_adapter SERIAL [ARGUMENTS...]\n");
		return 2;
	}
	for (int i = 0; i < tries && opened != 0; i++) {
		opened = quill_driver_open_ex(&handle, argv[1]);
		if (opened != 0 && handle != NULL)
			printf("the open failed and left a handle\n");
	}
	if (opened != 0)
		return 1;
	const char *closes_setting = getenv("OPEN_ADAPTER_CLOSES");
	const int closes = closes_setting != NULL ? atoi(closes_setting) : 1;
	int closed = 0;
	for (int i = 0; i < closes; i++)
		closed = quill_driver_close(handle);
	return closed == 0 ? 0 : 1;
}
