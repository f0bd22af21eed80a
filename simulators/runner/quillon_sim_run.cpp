// quillon-sim: runs a command, and every program it starts, on the
// simulated tape and vireo adapters in place of the platform's libraries,
// for that run only. The exit status is the command's.
#include <cstdio>
#include <cstring>

#include "run_command.h"

namespace {

#ifdef _WIN32
const char example[] = "  set QUILLON_SIM=no-play\n"
		       "  quillon-sim motorswitch on\n";
#else
const char example[] = "  QUILLON_SIM=no-play quillon-sim motorswitch on\n";
#endif

void usage(FILE *stream)
{
	fprintf(stream,
		"usage: quillon-sim COMMAND [ARGUMENTS...]\n"
		"Runs COMMAND, and every program it starts, on the simulated tape and\n"
		"vireo adapters instead of the platform's libraries; exits with its status.\n"
		"\n"
		"  quillon-sim motorswitch on\n"
		"%s"
		"\n"
		"Settings: QUILLON_SIM and QUILLON_SIM_RECORD (tape adapter),\n"
		"QUILLON_VIREO_SIM and QUILLON_VIREO_SIM_RECORD (vireo adapter).\n",
		example);
}

} // namespace

int main(int argc, char *argv[])
{
	int first = 1;

	if (argc > 1 && strcmp(argv[1], "--help") == 0) {
		usage(stdout);
		return 0;
	}
	if (argc > 1 && strcmp(argv[1], "--") == 0) {
		first = 2;
	} else if (argc > 1 && argv[1][0] == '-') {
		fprintf(stderr, "quillon-sim: unknown option '%s'\n", argv[1]);
		usage(stderr);
		return 2;
	}
	if (first >= argc) {
		usage(stderr);
		return 2;
	}
	return run_command(argv + first, first);
}
