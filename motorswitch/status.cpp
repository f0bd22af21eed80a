// The two tables of tape status texts and the report built from them.
#include "status.h"

#include <cstdio>

namespace {

struct device_status_text {
	// Unsigned because print_device_status converts the status before comparing it with this.
	uint32_t value;
	const char *text;
	const char *advice; // second line, or nullptr
};

struct adapter_error_text {
	int32_t value;
	const char *text;
	const char *advice; // second line, or nullptr
};

const char reconnect_arrowdisk[] = "Disconnect Arrowdisk from USB and reconnect.\n";

// Each text carries its own line feed, since print_texts adds none; a new entry needs one too.
const device_status_text device_status_texts[] = {
	{0xF6, "Wrong tape firmware version.\n", nullptr},
	{0xF7, "External break.\n", nullptr},
	{0xF8, "usbRecvByte failed.\n", nullptr},
	{0xF9, "usbSendByte failed.\n", nullptr},
	{0xFA, "Write interrupted by <STOP>.\n", nullptr},
	{0xFB, "Tape drive not on <PLAY>.\n", nullptr},
	{0xFC, "Tape drive not on <RECORD>.\n", nullptr},
	{0xFD, "Device not configured for tape operations.\n", nullptr},
	{0xFE, "Arrowreel device was disconnected.\n",
	 "Please disconnect and reconnect Arrowdisk to continue.\n"},
	{0xFF, "General error.\n", nullptr},
};

const adapter_error_text adapter_error_texts[] = {
	{-100, "No tape support. Update Arrowdisk firmware.\n", nullptr},
	{-101, "Arrowdisk not correctly initialized.\n", reconnect_arrowdisk},
	{-102, "Arrowreel not detected at Arrowdisk start.\n", reconnect_arrowdisk},
};

void print_texts(const char *text, const char *advice)
{
	printf("%s", text);
	if (advice != nullptr)
		printf("%s", advice);
}

} // namespace

int print_device_status(int32_t status)
{
	// Compared as unsigned: a negative status is never a device code.
	const uint32_t code = static_cast<uint32_t>(status);

	// A status of -1 has become 4294967295 here, so it does not match 0xFF (255).
	for (const device_status_text &entry : device_status_texts) {
		if (entry.value == code) {
			print_texts(entry.text, entry.advice);
			return 0;
		}
	}
	// Nothing has been printed by now, so report_status can go on to the other table.
	return -1;
}

int print_adapter_error(int32_t status)
{
	for (const adapter_error_text &entry : adapter_error_texts) {
		if (entry.value == status) {
			print_texts(entry.text, entry.advice);
			return 0;
		}
	}
	return -1;
}

// Tries the device table, then the adapter table, and falls back to the bare number. No value is
// in both, so at most one entry is printed: 254 gives its text and advice, -101 is missed by the
// first search and found by the second, and 8, in neither, prints as "8".
void report_status(int32_t status)
{
	if (print_device_status(status) == 0)
		return;
	if (print_adapter_error(status) == 0)
		return;
	printf("%d\n", static_cast<int>(status));
}
