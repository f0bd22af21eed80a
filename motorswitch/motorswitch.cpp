// motorswitch: switches the motor of a Commodore 1530/1531 cassette drive
// on or off through the Arrowreel tape adapter.
//
// Usage: motorswitch on|off
// Everything is printed on standard output. The exit status is 0 when the
// motor was switched and -1 after any failure.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "quillon.h"
#include "status.h"
#ifdef _WIN32
#include "windows/utf8_arguments.h"
#endif

// The command, set by parse_command and only read afterwards.
static unsigned char motor_on_requested = 0;
static unsigned char motor_off_requested = 0;

static void print_usage()
{
	printf("Usage: motorswitch <command>\n");
	printf("\n");
	printf("Available commands:\n\n");
	printf("  on : Turn tape drive motor on\n");
	printf("  off: Turn tape drive motor off\n");
	printf("\n");
	printf("Examples:\n");
	printf("  motorswitch on\n");
	printf("  motorswitch off\n");
}

// Returns 0 when the command line holds exactly one known command.
static int parse_command(int argc, char *argv[])
{
	if (argc != 2)
		return -1;
	if (strcmp(argv[1], "on") == 0) {
		printf("* Turning tape motor on.\n");
		motor_on_requested = 1;
		return 0;
	}
	if (strcmp(argv[1], "off") == 0) {
		printf("* Turning tape motor off.\n");
		motor_off_requested = 1;
		return 0;
	}
	return -1;
}

// Checks the outcome of a motor request. Returns 0 when the call went
// through and the drive reports the expected status.
static int check_motor_reply(const char *step, int rc, int32_t status, int32_t expected)
{
	int result = 0;

	if (rc != 1) {
		printf("\nReturned error [%s]: %d\n", step, rc);
		result = -1;
	}
	if (status != expected) {
		printf("\nReturned error [%s]: ", step);
		report_status(status);
		result = -1;
	}
	return result;
}

// Opens the driver, checks the tape firmware, sends the motor request and
// closes the driver again. Returns 0 on success, -1 on any failure.
static int run_motor_sequence()
{
	quill_driver *handle = nullptr;
	int32_t status = 0;
	int result = 0;
	int rc = 0;

	if (quill_driver_open_ex(&handle, nullptr) != 0) {
		printf("\nDriver error.\n");
		return -1;
	}

	rc = quill_tap_get_ver(handle, &status);
	if (rc != 1) {
		printf("\nReturned error [get_ver]: %d\n", rc);
		result = -1;
	} else if (status < 0) {
		printf("\nReturned error [get_ver]: ");
		report_status(status);
		result = -1;
	} else if (status != QUILL_TAPE_VERSION) {
		printf("\nError [get_ver]: ");
		print_device_status(QUILL_TAPE_WRONG_VERSION);
		result = -1;
	} else {
		if (motor_on_requested == 1) {
			rc = quill_tap_motor_on(handle, &status);
			if (check_motor_reply("motor_on", rc, status, QUILL_TAPE_MOTOR_ON) != 0)
				result = -1;
		}
		if (motor_off_requested == 1) {
			rc = quill_tap_motor_off(handle, &status);
			if (check_motor_reply("motor_off", rc, status, QUILL_TAPE_MOTOR_OFF) != 0)
				result = -1;
		}
	}

	quill_driver_close(handle);
	return result;
}

// The program proper, on the command line as UTF-8 text.
static int motorswitch(int argc, char *argv[])
{
	int result = 0;

	printf("\nmotorswitch v1.00 - Commodore 1530/1531 tape control\n");
	printf("Switches the cassette drive motor through the Arrowreel tape adapter.\n\n");

	result = parse_command(argc, argv);
	if (result != 0)
		print_usage();
	else
		result = run_motor_sequence();

	printf("\n");
	return result;
}

#ifdef _WIN32
// Windows hands the command line over as UTF-16. The C run time's main
// would get it in the ANSI code page, where "best fit" turns look-alike
// characters (a full-width "ｏｎ") into the command "on".
int wmain(int argc, wchar_t *wide_argv[])
{
	char **argv = utf8_arguments(argc, wide_argv);

	if (argv == nullptr)
		return motorswitch(0, nullptr);
	return motorswitch(argc, argv);
}
#else
int main(int argc, char *argv[])
{
	// A reader that goes away early (grep -q, head) makes the output calls
	// fail; the run still goes on to close the driver.
	signal(SIGPIPE, SIG_IGN);
	return motorswitch(argc, argv);
}
#endif
