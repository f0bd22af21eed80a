// Simulated quillon-vireo plug-in: a vireo USB adapter that restarts into
// its bootloader on request, run entirely in memory.
//
// QUILLON_VIREO_SIM chooses how the adapter behaves; QUILLON_VIREO_SIM_RECORD
// names a file that receives one line for every call; under quillon-sim
// --replay, the adapter answers as a capture says. See quillon-sim(1).
#include "quillon-vireo.h"

#include <cstdint>
#include <cstdio>

#include "quillon_vireo_calls.h"
#include "sim_environment.h"
#include "sim_quote.h"
#include "sim_record.h"
#include "sim_replay.h"
#include "sim_run.h"
#include "sim_setting.h"

namespace {

const sim_library library = {"quillon-vireo", "QUILLON_VIREO_SIM", "QUILLON_VIREO_SIM_RECORD"};
const char *const library_name = library.name;
const char *const setting_var = library.setting_var;
const int call_failed = sim_call_failed;

struct adapter_behaviour {
	int init_result;
	int open_result;
	int control_result;
	int control_fixed; // 0: accept the bootloader request, refuse the rest
	int close_result;
	int uninit_result;
};

const adapter_behaviour healthy = {0, 0, 0, 0, 0, 0};

struct plugin_state {
	int is_ready;
	adapter_behaviour behaviour;
};

plugin_state plugin = {0, healthy};

struct call_setting {
	const char *name;
	int adapter_behaviour::*result;
};

using namespace quillon_vireo_calls;

const call_setting call_settings[] = {
	{keys[init], &adapter_behaviour::init_result},
	{keys[open_driver], &adapter_behaviour::open_result},
	{keys[control], &adapter_behaviour::control_result},
	{keys[close_driver], &adapter_behaviour::close_result},
	{keys[uninit], &adapter_behaviour::uninit_result},
};

// What a scenario makes fail; "healthy" resets every call.
struct scenario {
	const char *name;
	int adapter_behaviour::*fails;
};

const scenario scenarios[] = {
	{"healthy", nullptr},
	{"no-plugin", &adapter_behaviour::init_result},
	{"no-adapter", &adapter_behaviour::open_result},
	{"refused", &adapter_behaviour::control_result},
};

// Sets what one call returns; the control request then returns it for
// every request code.
void set_result(adapter_behaviour *behaviour, int adapter_behaviour::*result, int value)
{
	behaviour->*result = value;
	if (result == &adapter_behaviour::control_result)
		behaviour->control_fixed = 1;
}

int apply_scenario(const sim_item &item, adapter_behaviour *behaviour)
{
	for (const scenario &s : scenarios) {
		if (!sim_text_is(item.key, item.key_len, s.name))
			continue;
		if (s.fails == nullptr)
			*behaviour = healthy;
		else
			set_result(behaviour, s.fails, call_failed);
		return 0;
	}
	sim_quoted shown;
	sim_names known;
	sim_complain(library_name, "%s: unknown scenario '%s' (expected %s)", setting_var,
		     sim_quote(&shown, item.key, item.key_len), sim_list_names(&known, scenarios));
	return -1;
}

int apply_outcome(const sim_item &item, adapter_behaviour *behaviour)
{
	for (const call_setting &call : call_settings) {
		if (!sim_text_is(item.key, item.key_len, call.name))
			continue;
		sim_outcome read = {0, 0, 0, 0};
		if (sim_setting_read_outcome(item.value, item.value_len, &read) != 0) {
			sim_quoted shown;
			sim_complain(library_name, "%s: bad value in '%s' (expected %s=RESULT)", setting_var,
				     sim_quote(&shown, item.key, item.key_len + 1 + item.value_len),
				     call.name);
			return -1;
		}
		set_result(behaviour, call.result, read.result);
		return 0;
	}
	sim_quoted shown;
	sim_complain(library_name, "%s: unknown call in '%s' (expected init, open, control, close or uninit)",
		     setting_var, sim_quote(&shown, item.key, item.key_len + 1 + item.value_len));
	return -1;
}

// Reads QUILLON_VIREO_SIM: scenario names and outcomes, separated by
// commas. Returns 0 and fills *behaviour, or -1 after one line on
// standard error.
int read_setting(adapter_behaviour *behaviour)
{
	*behaviour = healthy;
	return sim_read_setting(library.name, library.setting_var, behaviour, apply_scenario, apply_outcome);
}

} // namespace

struct quillon_plugin_driver {
	int is_open;
};

namespace {

quillon_plugin_driver the_adapter = {0};

const char *describe(const quillon_plugin_driver *handle)
{
	return sim_describe_handle(handle, &the_adapter, the_adapter.is_open);
}

// Gives the call the outcome the replay has for it, if one is under way;
// returns 0, or -1 when the call then fails. A record line that cannot be
// written fails the call too, which then has no effect.
int answer(const char *call, int *result)
{
	sim_outcome outcome = {*result, 0, 0, 0};
	const int replayed = sim_replay_call(library_name, call, &outcome);
	if (replayed < 0)
		outcome.result = call_failed;
	else if (replayed > 0)
		*result = outcome.result;
	if (sim_record_call(library, call, outcome) != 0 || replayed < 0)
		return -1;
	return 0;
}

} // namespace

extern "C" {

QUILLON_VIREO_EXPORT int quillon_plugin_init(void)
{
	adapter_behaviour behaviour = healthy;
	int result = 0;

	// Outside a run the plug-in finds no adapter; a replay answers in
	// place of the setting, which is not read.
	if (!sim_inside_run(library.name) || (!sim_replaying() && read_setting(&behaviour) != 0))
		result = call_failed;
	else
		result = behaviour.init_result;

	char call[sim_line_max];
	sim_describe_call(call, sizeof call, names[init], "", nullptr);
	if (answer(call, &result) != 0)
		return call_failed;
	if (result == 0) {
		plugin.is_ready = 1;
		plugin.behaviour = behaviour;
	}
	return result;
}

QUILLON_VIREO_EXPORT int quillon_plugin_driver_open(quillon_plugin_driver **handle, const char *serial)
{
	char call[sim_line_max];
	sim_describe_open(call, sizeof call, names[open_driver], handle, serial, sim_replaying());
	int result = 0;

	if (!plugin.is_ready || handle == nullptr || the_adapter.is_open || !sim_serial_matches(serial))
		result = call_failed;
	else
		result = plugin.behaviour.open_result;

	if (answer(call, &result) != 0)
		return call_failed;
	if (result == 0 && handle != nullptr) {
		the_adapter.is_open = 1;
		*handle = &the_adapter;
	}
	return result;
}

QUILLON_VIREO_EXPORT int vireo_plugin_control_msg(quillon_plugin_driver *handle, int request)
{
	char call[sim_line_max];
	sim_describe_number_call(call, sizeof call, names[control], describe(handle), request);
	int result = call_failed;

	if (handle == &the_adapter && the_adapter.is_open) {
		if (plugin.behaviour.control_fixed)
			result = plugin.behaviour.control_result;
		else if (request == VIREO_REQUEST_ENTER_BOOTLOADER)
			result = 0;
	}
	if (answer(call, &result) != 0)
		return call_failed;
	return result;
}

QUILLON_VIREO_EXPORT int quillon_plugin_driver_close(quillon_plugin_driver *handle)
{
	char call[sim_line_max];
	sim_describe_call(call, sizeof call, names[close_driver], describe(handle), nullptr);
	const int is_ours = handle == &the_adapter && the_adapter.is_open;
	int result = is_ours ? plugin.behaviour.close_result : call_failed;

	if (answer(call, &result) != 0)
		return call_failed;
	if (is_ours)
		the_adapter.is_open = 0;
	return result;
}

QUILLON_VIREO_EXPORT int quillon_plugin_uninit(void)
{
	int result = plugin.is_ready ? plugin.behaviour.uninit_result : call_failed;

	char call[sim_line_max];
	sim_describe_call(call, sizeof call, names[uninit], "", nullptr);
	if (answer(call, &result) != 0)
		return call_failed;
	plugin.is_ready = 0;
	return result;
}

} // extern "C"
