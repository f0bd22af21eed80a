/*
 * Tells whether the process is inside a marked run, complaining only at the first refusal.
 */
#include "sim_run.h"

#include "sim_quote.h"

int sim_inside_run(const char *library)
{
	static bool said;

	if (sim_run_marked())
		return 1;
	if (!said)
		sim_complain(library, "the simulated adapters work only inside quillon-sim (quillon-sim "
				      "COMMAND): outside it, no adapter is present");
	said = true;
	return 0;
}
