// quillon-sim: runs a command, and every program it starts, on the
// simulated tape and vireo adapters in place of the platform's libraries,
// for that run only; or, with --capture FILE, on the platform's libraries,
// writing what they were asked and gave back to FILE; or, with --replay
// FILE, on the simulated adapters answering as FILE says. The exit status
// is the command's; the runner's own failures are 125, as env's are.
#include <cstdio>
#include <cstring>

#include "run_command.h"
#ifndef _WIN32
#include "run_sandbox.h"
#endif

namespace {

#ifdef _WIN32
const char example[] = "  set QUILLON_SIM=no-play\n"
		       "  quillon-sim motorswitch on\n";
const char manual[] = "The manual: doc\\quillon-sim.txt in the tools' folder.\n";
#else
const char example[] = "  QUILLON_SIM=no-play quillon-sim motorswitch on\n";
const char manual[] = "The manual: man quillon-sim.\n";
#endif

#ifdef _WIN32
const char synopsis[] =
	"usage: quillon-sim [--no-namespace] [--capture FILE | --replay FILE] COMMAND [ARGUMENTS...]";
const char network[] = "";
#else
const char synopsis[] = "usage: quillon-sim [--no-namespace] [--share-net] [--capture FILE | --replay FILE] "
			"COMMAND [ARGUMENTS...]";
const char network[] = "  --share-net     give the run the machine's network (to download firmware,\n"
		       "                  say) in place of a loopback of its own\n";
#endif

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
	       "  --no-namespace  where the kernel refuses the run namespaces of its own\n"
	       "                  (Linux), keep it on the simulator by the library path\n"
	       "                  alone, which a program that clears its environment leaves\n"
	       "%s"
	       "  --help          print this text\n"
	       "  --version       print the version\n"
	       "%s",
	       synopsis, example, network, manual);
}

} // namespace

const char capture_command[] = "command: ";

// Complains about the command line; returns runner_failed.
int usage_error(const char *what, const char *word)
{
	fprintf(stderr, "quillon-sim: %s%s%s%s (%s; quillon-sim --help tells more)\n", what,
		*word != '\0' ? " '" : "", word, *word != '\0' ? "'" : "", synopsis);
	return runner_failed;
}

int main(int argc, char *argv[])
{
	int first = 1;
	run_mode mode = run_mode::simulate;
	const char *file = nullptr;
	bool apart = true;
	bool share_net = false;

#ifndef _WIN32
	if (argc > 1 && strcmp(argv[1], run_init_word) == 0)
		return run_init(argc - 2, argv + 2);
#endif
	for (; first < argc && argv[first][0] == '-'; first++) {
		const char *option = argv[first];
		if (strcmp(option, "--") == 0) {
			first++;
			break;
		}
		// Wherever they stand before the command, as env's do.
		if (strcmp(option, "--help") == 0) {
			usage();
			return 0;
		}
		if (strcmp(option, "--version") == 0) {
			printf("quillon-sim %s\n", QUILLON_VERSION_TEXT);
			return 0;
		}
		if (strcmp(option, "--no-namespace") == 0) {
			apart = false;
			continue;
		}
#ifndef _WIN32
		if (strcmp(option, "--share-net") == 0) {
			share_net = true;
			continue;
		}
#endif
		if (strcmp(option, "--capture") != 0 && strcmp(option, "--replay") != 0)
			return usage_error("unknown option", option);
		if (mode != run_mode::simulate)
			return usage_error("--capture and --replay do not go together", "");
		mode = option[2] == 'c' ? run_mode::capture : run_mode::replay;
		if (first + 1 >= argc || argv[first + 1][0] == '\0') {
			fprintf(stderr, "quillon-sim: %s needs a FILE (%s; quillon-sim --help tells more)\n",
				option, synopsis);
			return runner_failed;
		}
		file = argv[++first];
	}
	if (first >= argc)
		return usage_error("no command given", "");
	return run_command(argv + first, first, mode, file, apart, share_net);
}
