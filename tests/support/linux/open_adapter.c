// Opens the tape adapter whose serial number is its first argument, and
// closes it: a program whose serial number and arguments come from
// outside, for the tests of what a capture shows of them. An open that
// fails and leaves a handle behind is said on standard output.
#include <stdio.h>

#include "quillon.h"

int main(int argc, char *argv[])
{
	quill_driver *handle = NULL;

	if (argc < 2) {
		fprintf(stderr, "usage: open_adapter SERIAL [ARGUMENTS...]\n");
		return 2;
	}
	if (quill_driver_open_ex(&handle, argv[1]) != 0) {
		if (handle != NULL)
			printf("the open failed and left a handle\n");
		return 1;
	}
	return quill_driver_close(handle) == 0 ? 0 : 1;
}
