// quillon-sim: runs a command, and every program it starts, on the
// simulated tape and vireo adapters in place of the platform's libraries,
// for that run only; or, with --capture FILE, on the platform's libraries,
// writing what they were asked and gave back to FILE; or, with --replay
// FILE, on the simulated adapters answering as FILE says. The exit status
// is the command's; the runner's own failures are 125, as env's are.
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

const char synopsis[] = "usage: quillon-sim [--capture FILE | --replay FILE] COMMAND [ARGUMENTS...]";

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
	       "\n"
	       "  --capture FILE  run COMMAND on the platform's libraries, as it runs\n"
	       "                  without quillon-sim, and write each call and its answer\n"
	       "                  to FILE, for a bug report\n"
	       "  --replay FILE   run COMMAND on the simulated adapters, which answer as\n"
	       "                  they did in the capture FILE\n"
	       "%s",
	       synopsis, example, manual);
}

} // namespace

const char capture_command[] = "command: ";

int main(int argc, char *argv[])
{
	int first = 1;
	run_mode mode = run_mode::simulate;
	const char *file = nullptr;

	if (argc > 1 && strcmp(argv[1], "--help") == 0) {
		usage();
		return 0;
	}
	if (argc > 1 && (strcmp(argv[1], "--capture") == 0 || strcmp(argv[1], "--replay") == 0)) {
		mode = argv[1][2] == 'c' ? run_mode::capture : run_mode::replay;
		if (argc < 3 || argv[2][0] == '\0') {
			fprintf(stderr, "quillon-sim: %s needs a FILE (%s; quillon-sim --help tells more)\n",
				argv[1], synopsis);
			return runner_failed;
		}
		file = argv[2];
		first = 3;
	}
	if (argc > first && strcmp(argv[first], "--") == 0) {
		first++;
	} else if (argc > first && argv[first][0] == '-') {
		fprintf(stderr, "quillon-sim: unknown option '%s' (%s; quillon-sim --help tells more)\n",
			argv[first], synopsis);
		return runner_failed;
	}
	if (first >= argc) {
		fprintf(stderr, "quillon-sim: no command given (%s; quillon-sim --help tells more)\n",
			synopsis);
		return runner_failed;
	}
	return run_command(argv + first, first, mode, file);
}
