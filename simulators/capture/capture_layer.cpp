/*
 * Follows a captured run through the caller's capture_layer: capture_ready starts it, capture_call
 * keeps each outcome, and capture_end turns those into one setting at exit.
 */
#include "capture_layer.h"

#include "sim_capture.h"
#include "sim_setting.h"

int capture_ready(capture_layer *layer)
{
	const int was_begun = layer->run_begun;
	if (sim_capture_begin(layer->library, &layer->run_begun) != 0)
		return -1;
	// Comes before the lookup, so that a run whose lookup fails still reports that at exit.
	if (!was_begun)
		capture_at_exit(layer);
	// A failed lookup stays -1: later calls fail without searching again.
	if (layer->found == 0)
		layer->found = capture_find_next(layer->library, layer->dll, layer->names, layer->next,
						 layer->count) == 0
				       ? 1
				       : -1;
	return layer->found > 0 ? 0 : -1;
}

int capture_call(capture_layer *layer, size_t which, const char *call, const sim_outcome &outcome)
{
	layer->last[which] = outcome;
	layer->made[which] = 1;
	if (sim_capture_call(layer->library, call, outcome) != 0) {
		layer->call_lost = 1;
		return -1;
	}
	return 0;
}

void capture_end(const capture_layer *layer)
{
	if (capture_interrupted())
		return;
	if (layer->found < 0) {
		sim_capture_unreproducible(layer->library, layer->run_begun,
					   "the platform's library could not be used");
		return;
	}
	if (layer->call_lost) {
		sim_capture_unreproducible(layer->library, layer->run_begun, "a call could not be captured");
		return;
	}
	char items[sim_line_max] = "";
	// Items follow the table's order, not the calls'; a call made twice gives only its last
	// outcome.
	for (size_t i = 0; i < layer->count; i++)
		if (layer->made[i])
			sim_setting_add_item(items, sizeof items, layer->keys[i], layer->last[i]);
	sim_capture_end(layer->library, layer->run_begun, layer->setting_var, items);
}
