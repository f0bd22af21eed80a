// libFuzzer target: the simulated libraries' settings (QUILLON_SIM,
// QUILLON_VIREO_SIM), as a user or a script may write them. The first
// byte chooses the library, the rest is the setting, which the library
// reads at its open and then answers by, for every call of a tool's run.
// The libraries answer only inside a run: run it under quillon-sim.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quillon-vireo.h"
#include "quillon.h"
#include "sim_run.h"

namespace {

// Longer than a setting that can be read whole, so that the refusal is
// reached too.
char setting[40000];

void tape_run()
{
	quill_driver *handle = nullptr;
	int32_t status = 0;
	if (quill_driver_open_ex(&handle, nullptr) != 0)
		return;
	(void)quill_tap_get_ver(handle, &status);
	(void)quill_tap_motor_on(handle, &status);
	(void)quill_tap_motor_off(handle, &status);
	(void)quill_driver_close(handle);
}

void vireo_run()
{
	if (quillon_plugin_init() != 0)
		return;
	quillon_plugin_driver *handle = nullptr;
	if (quillon_plugin_driver_open(&handle, nullptr) == 0) {
		(void)vireo_plugin_control_msg(handle, 0);
		(void)quillon_plugin_driver_close(handle);
	}
	(void)quillon_plugin_uninit();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	unsetenv("QUILLON_SIM_RECORD");
	unsetenv("QUILLON_VIREO_SIM_RECORD");
	if (!sim_run_marked()) {
		fputs("fuzz_setting: the simulated libraries answer only inside a run: quillon-sim "
		      "fuzz_setting ...\n",
		      stderr);
		exit(2);
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	size_t length = size - 1;
	if (length > sizeof setting - 1)
		length = sizeof setting - 1;
	memcpy(setting, data + 1, length);
	setting[length] = '\0';
	if (data[0] % 2 == 0) {
		setenv("QUILLON_SIM", setting, 1);
		tape_run();
	} else {
		setenv("QUILLON_VIREO_SIM", setting, 1);
		vireo_run();
	}
	return 0;
}
