// Calls both libraries in one run: the vireo plug-in's init, an open and
// a close of the tape adapter, the plug-in's uninit. A program of a user's
// own, for the tests of a replay that claims a run of each library.
#include <stdio.h>

#include "quillon-vireo.h"
#include "quillon.h"

int main(void)
{
	quill_driver *handle = NULL;

	if (quillon_plugin_init() != 0)
		return 1;
	const int opened = quill_driver_open_ex(&handle, NULL);
	if (opened == 0)
		quill_driver_close(handle);
	quillon_plugin_uninit();
	printf("open %d\n", opened);
	return opened == 0 ? 0 : 1;
}
