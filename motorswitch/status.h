// Explanations of the tape status values that the tape adapter reports.
#ifndef MOTORSWITCH_STATUS_H
#define MOTORSWITCH_STATUS_H

#include <cstdint>

// Prints the text of a device status code (246 to 255). Returns 0 when the
// value has a text, -1 (and prints nothing) otherwise.
int print_device_status(int32_t status);

// Prints the text of an adapter set-up error (-100 to -102). Returns 0 when
// the value has a text, -1 (and prints nothing) otherwise.
int print_adapter_error(int32_t status);

// Prints the explanation of any status value: its text, or else the number.
// The report always ends with a line feed.
void report_status(int32_t status);

#endif
