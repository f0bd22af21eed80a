// Simulated quillon core driver: an Arrowdisk adapter with an Arrowreel
// tape adapter and a 1530 drive behind it, run entirely in memory.
//
// QUILLON_SIM chooses how the device behaves; QUILLON_SIM_RECORD names a
// file that receives one line for every call; under quillon-sim --replay,
// the device answers as a capture says. See quillon-sim(1).
#include "quillon.h"

#include <cstdio>
#include <cstring>

#include "quillon_calls.h"
#include "sim_environment.h"
#include "sim_quote.h"
#include "sim_record.h"
#include "sim_replay.h"
#include "sim_run.h"
#include "sim_setting.h"

namespace {

const sim_library library = {"quillon", "QUILLON_SIM", "QUILLON_SIM_RECORD"};
const char *const library_name = library.name;
const char *const setting_var = library.setting_var;
const int call_failed = sim_call_failed;

struct tape_outcome {
	int result;
	int32_t status;
	int writes_status;
};

struct device_behaviour {
	int open_result;
	tape_outcome get_ver;
	tape_outcome motor_on;
	tape_outcome motor_off;
	int close_result;
};

const device_behaviour healthy = {
	0, {1, QUILL_TAPE_VERSION, 1}, {1, QUILL_TAPE_MOTOR_ON, 1}, {1, QUILL_TAPE_MOTOR_OFF, 1}, 0,
};

enum class tweak { none, open, get_ver, motors };

struct scenario {
	const char *name;
	tweak what;
	int32_t value; // open result, or the status the tweaked calls write
};

const scenario scenarios[] = {
	{"healthy", tweak::none, 0},
	{"no-adapter", tweak::open, call_failed},
	{"no-tape-support", tweak::get_ver, QUILL_TAPE_NO_SUPPORT},
	{"not-initialized", tweak::get_ver, QUILL_TAPE_NOT_INITIALIZED},
	{"tape-not-detected", tweak::get_ver, QUILL_TAPE_NOT_DETECTED},
	{"wrong-firmware", tweak::get_ver, 2},
	{"no-play", tweak::motors, QUILL_TAPE_NOT_ON_PLAY},
	{"unplugged", tweak::motors, QUILL_TAPE_DISCONNECTED},
	{"device-error", tweak::motors, QUILL_TAPE_GENERAL_ERROR},
};

} // namespace

struct quill_driver {
	int is_open;
	device_behaviour behaviour;
};

namespace {

quill_driver the_adapter = {0, healthy};

// A scenario sets the whole outcome of each call it concerns, so that it
// overrides whatever came before it; "healthy" resets every call.
int apply_scenario(const sim_item &item, device_behaviour *behaviour)
{
	for (const scenario &s : scenarios) {
		if (!sim_text_is(item.key, item.key_len, s.name))
			continue;
		if (s.what == tweak::none)
			*behaviour = healthy;
		if (s.what == tweak::open)
			behaviour->open_result = s.value;
		if (s.what == tweak::get_ver)
			behaviour->get_ver = {1, s.value, 1};
		if (s.what == tweak::motors) {
			behaviour->motor_on = {1, s.value, 1};
			behaviour->motor_off = {1, s.value, 1};
		}
		return 0;
	}
	sim_quoted shown;
	sim_names known;
	sim_complain(library_name, "%s: unknown scenario '%s' (expected %s)", setting_var,
		     sim_quote(&shown, item.key, item.key_len), sim_list_names(&known, scenarios));
	return -1;
}

// Complains about the value of a known call's item; hint is what the
// value should look like.
void complain_bad_value(const sim_item &item, const char *hint)
{
	sim_quoted shown;
	sim_complain(library_name, "%s: bad value in '%s' (expected %.*s=%s)", setting_var,
		     sim_quote(&shown, item.key, item.key_len + 1 + item.value_len),
		     static_cast<int>(item.key_len), item.key, hint);
}

int parse_tape_outcome(const sim_item &item, tape_outcome *outcome)
{
	sim_outcome read = {0, 1, 0, 0};
	if (sim_setting_read_outcome(item.value, item.value_len, &read) == 0) {
		*outcome = {read.result, read.status, read.writes_status};
		return 0;
	}
	complain_bad_value(item, "RESULT:STATUS or RESULT:none");
	return -1;
}

int parse_call_result(const sim_item &item, int *result)
{
	sim_outcome read = {0, 0, 0, 0};
	if (sim_setting_read_outcome(item.value, item.value_len, &read) == 0) {
		*result = read.result;
		return 0;
	}
	complain_bad_value(item, "RESULT");
	return -1;
}

int apply_outcome(const sim_item &item, device_behaviour *behaviour)
{
	if (sim_text_is(item.key, item.key_len, quillon_calls::keys[quillon_calls::open_ex]))
		return parse_call_result(item, &behaviour->open_result);
	if (sim_text_is(item.key, item.key_len, quillon_calls::keys[quillon_calls::close_driver]))
		return parse_call_result(item, &behaviour->close_result);
	if (sim_text_is(item.key, item.key_len, quillon_calls::keys[quillon_calls::get_ver]))
		return parse_tape_outcome(item, &behaviour->get_ver);
	if (sim_text_is(item.key, item.key_len, quillon_calls::keys[quillon_calls::motor_on]))
		return parse_tape_outcome(item, &behaviour->motor_on);
	if (sim_text_is(item.key, item.key_len, quillon_calls::keys[quillon_calls::motor_off]))
		return parse_tape_outcome(item, &behaviour->motor_off);
	sim_quoted shown;
	sim_complain(library_name,
		     "%s: unknown call in '%s' (expected open, get_ver, motor_on, motor_off or close)",
		     setting_var, sim_quote(&shown, item.key, item.key_len + 1 + item.value_len));
	return -1;
}

// Reads QUILLON_SIM: a scenario name, then outcomes, separated by commas.
// Returns 0 and fills *behaviour, or -1 after one line on standard error.
int read_setting(device_behaviour *behaviour)
{
	*behaviour = healthy;
	return sim_read_setting(library.name, library.setting_var, behaviour, apply_scenario, apply_outcome);
}

const char *describe(const quill_driver *handle)
{
	return sim_describe_handle(handle, &the_adapter, the_adapter.is_open);
}

// A call whose record line cannot be written fails and has no effect: it
// writes no status and changes no state.
int tape_call(const char *name, quill_driver *handle, int32_t *status,
	      const tape_outcome device_behaviour::*which)
{
	char call[sim_line_max];
	sim_describe_call(call, sizeof call, name, describe(handle), status == nullptr ? "NULL" : "&status");
	sim_outcome outcome = {call_failed, 1, 0, 0};

	const int replayed = sim_replay_call(library_name, call, &outcome);
	if (replayed < 0) {
		outcome = {call_failed, 1, 0, 0};
	} else if (replayed == 0 && handle == &the_adapter && the_adapter.is_open && status != nullptr) {
		const tape_outcome &set = the_adapter.behaviour.*which;
		outcome = {set.result, 1, set.writes_status, set.status};
	}
	if (sim_record_call(library, call, outcome) != 0)
		return call_failed;
	if (outcome.writes_status && status != nullptr)
		*status = outcome.status;
	return outcome.result;
}

} // namespace

extern "C" {

QUILLON_EXPORT int quill_driver_open_ex(quill_driver **handle, const char *serial)
{
	char call[sim_line_max];
	sim_describe_open(call, sizeof call, quillon_calls::names[quillon_calls::open_ex], handle, serial,
			  sim_replaying());
	device_behaviour behaviour = healthy;
	sim_outcome outcome = {call_failed, 0, 0, 0};

	// Outside a run, a bad setting, no handle variable, the adapter
	// already open or another adapter's serial number: the open fails.
	const int replayed =
		sim_inside_run(library_name) ? sim_replay_call(library_name, call, &outcome) : -1;
	if (replayed < 0)
		outcome.result = call_failed;
	else if (replayed == 0)
		outcome.result = read_setting(&behaviour) != 0 || handle == nullptr || the_adapter.is_open ||
						 !sim_serial_matches(serial)
					 ? call_failed
					 : behaviour.open_result;

	// A record that was asked for but cannot be kept fails the call.
	if (sim_record_call(library, call, outcome) != 0)
		return call_failed;
	if (outcome.result == 0 && handle != nullptr) {
		the_adapter.is_open = 1;
		the_adapter.behaviour = behaviour;
		*handle = &the_adapter;
	}
	return outcome.result;
}

QUILLON_EXPORT int quill_tap_get_ver(quill_driver *handle, int32_t *status)
{
	return tape_call(quillon_calls::names[quillon_calls::get_ver], handle, status,
			 &device_behaviour::get_ver);
}

QUILLON_EXPORT int quill_tap_motor_on(quill_driver *handle, int32_t *status)
{
	return tape_call(quillon_calls::names[quillon_calls::motor_on], handle, status,
			 &device_behaviour::motor_on);
}

QUILLON_EXPORT int quill_tap_motor_off(quill_driver *handle, int32_t *status)
{
	return tape_call(quillon_calls::names[quillon_calls::motor_off], handle, status,
			 &device_behaviour::motor_off);
}

QUILLON_EXPORT int quill_driver_close(quill_driver *handle)
{
	char call[sim_line_max];
	sim_describe_call(call, sizeof call, quillon_calls::names[quillon_calls::close_driver],
			  describe(handle), nullptr);
	const int is_ours = handle == &the_adapter && the_adapter.is_open;
	sim_outcome outcome = {is_ours ? the_adapter.behaviour.close_result : call_failed, 0, 0, 0};

	if (sim_replay_call(library_name, call, &outcome) < 0)
		outcome.result = call_failed;
	if (sim_record_call(library, call, outcome) != 0)
		return call_failed;
	if (is_ours)
		the_adapter.is_open = 0;
	return outcome.result;
}

} // extern "C"
