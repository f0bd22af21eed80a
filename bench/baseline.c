/*
 * The least a C program can do for "motorswitch on": the same library calls
 * and the same text on a healthy adapter. The benchmark measures
 * motorswitch against it.
 */
#include <stdint.h>
#include <stdio.h>

#include "quillon.h"

int main(void)
{
	quill_driver *handle = NULL;
	int32_t status = 0;
	int result = -1;

	printf("\nmotorswitch v1.00 - Commodore 1530/1531 tape control\n");
	printf("Switches the cassette drive motor through the Arrowreel tape adapter.\n\n");
	printf("* Turning tape motor on.\n");
	if (quill_driver_open_ex(&handle, NULL) != 0)
		return -1;
	if (quill_tap_get_ver(handle, &status) == 1 && status == 1 &&
	    quill_tap_motor_on(handle, &status) == 1 && status == 8)
		result = 0;
	quill_driver_close(handle);
	printf("\n");
	return result;
}
