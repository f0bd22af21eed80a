// quillon-sim: runs a command, and every program it starts, on the
// simulated tape and vireo adapters in place of the platform's libraries,
// for that run only. The exit status is the command's; the runner's own
// failures are 125, as env's are.
#include <cstdio>
#include <cstring>

#include "run_command.h"

namespace {

#ifdef _WIN32
const char example[] = "  set QUILLON_SIM=no-play\n"
		       "  quillon-sim motorswitch on\n";
const char manual[] = "The manual: doc\\quillon-sim.txt in the tools' folder.\n";
#else
const char example[] = "  QUILLON_SIM=no-play quillon-sim motorswitch on\n";
const char manual[] = "The manual: man quillon-sim.\n";
#endif

const char synopsis[] = "usage: quillon-sim COMMAND [ARGUMENTS...]";

void usage()
{
	printf("%s\n"
	       "Runs COMMAND, and every program it starts, on the simulated tape and\n"
	       "vireo adapters instead of the platform's libraries; exits with its status\n"
	       "(125: quillon-sim itself failed, 126: COMMAND cannot run, 127: not found).\n"
	       "\n"
	       "  quillon-sim motorswitch on\n"
	       "%s"
	       "\n"
	       "Settings: QUILLON_SIM and QUILLON_SIM_RECORD (tape adapter),\n"
	       "QUILLON_VIREO_SIM and QUILLON_VIREO_SIM_RECORD (vireo adapter).\n"
	       "Scenarios of QUILLON_SIM: healthy, no-adapter, no-tape-support,\n"
	       "not-initialized, tape-not-detected, wrong-firmware, no-play, unplugged,\n"
	       "device-error. Of QUILLON_VIREO_SIM: healthy, no-plugin, no-adapter, refused.\n"
	       "%s",
	       synopsis, example, manual);
}

} // namespace

int main(int argc, char *argv[])
{
	int first = 1;

	if (argc > 1 && strcmp(argv[1], "--help") == 0) {
		usage();
		return 0;
	}
	if (argc > 1 && strcmp(argv[1], "--") == 0) {
		first = 2;
	} else if (argc > 1 && argv[1][0] == '-') {
		fprintf(stderr, "quillon-sim: unknown option '%s' (%s; quillon-sim --help tells more)\n",
			argv[1], synopsis);
		return runner_failed;
	}
	if (first >= argc) {
		fprintf(stderr, "quillon-sim: no command given (%s; quillon-sim --help tells more)\n",
			synopsis);
		return runner_failed;
	}
	return run_command(argv + first, first);
}
