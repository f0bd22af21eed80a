// Calls the vireo plug-in as its arguments say, one call a word (init,
// open, control, close, uninit), and prints each call's result on a line
// of its own: a program of a user's own that may call in any order, close
// twice or use its handle after the close. "stale" sets the handle to one
// the plug-in never gave out, as a program's leftover variable holds.
#include <stdio.h>
#include <string.h>

#include "quillon-vireo.h"

int main(int argc, char *argv[])
{
	static int leftover;
	quillon_plugin_driver *handle = NULL;

	for (int i = 1; i < argc; i++) {
		const char *word = argv[i];
		int result = 0;
		if (strcmp(word, "init") == 0) {
			result = quillon_plugin_init();
		} else if (strcmp(word, "open") == 0) {
			result = quillon_plugin_driver_open(&handle, NULL);
		} else if (strcmp(word, "control") == 0) {
			result = vireo_plugin_control_msg(handle, VIREO_REQUEST_ENTER_BOOTLOADER);
		} else if (strcmp(word, "close") == 0) {
			result = quillon_plugin_driver_close(handle);
		} else if (strcmp(word, "uninit") == 0) {
			result = quillon_plugin_uninit();
		} else if (strcmp(word, "stale") == 0) {
			handle = (quillon_plugin_driver *)&leftover;
			continue;
		} else {
			fprintf(stderr,
				"vireo_calls: no call '%s' (init, open, control, close, uninit, stale)\n",
				word);
			return 2;
		}
		printf("%s %d\n", word, result);
	}
	return 0;
}
