#include "capture_layer.h"

#include <cstdlib>

#include "sim_capture.h"

int capture_ready(capture_layer *layer)
{
	const int was_begun = layer->run_begun;
	if (sim_capture_begin(layer->library, &layer->run_begun) != 0)
		return -1;
	if (!was_begun)
		atexit(layer->end_run);
	if (layer->found == 0)
		layer->found = capture_find_next(layer->library, layer->dll, layer->names, layer->next,
						 layer->count) == 0
				       ? 1
				       : -1;
	return layer->found > 0 ? 0 : -1;
}
