/*
 * private_memory: preloaded into a program, writes the program's private
 * memory in KiB (the pages no other process shares: Private_Clean and
 * Private_Dirty of /proc/self/smaps_rollup) as it exits, to the file named
 * by BENCH_PRIVATE_OUT. Unlike the peak resident memory, it leaves out the
 * shared pages of the C library that the kernel maps around each fault.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((destructor)) static void report_private_memory(void)
{
	const char *path = getenv("BENCH_PRIVATE_OUT");
	FILE *rollup = fopen("/proc/self/smaps_rollup", "r");
	char line[256];
	long total = 0;
	long kib = 0;
	FILE *out = NULL;

	if (path == NULL || rollup == NULL) {
		if (rollup != NULL)
			fclose(rollup);
		return;
	}
	while (fgets(line, sizeof line, rollup) != NULL) {
		if ((strncmp(line, "Private_Clean:", 14) == 0 && sscanf(line + 14, "%ld", &kib) == 1) ||
		    (strncmp(line, "Private_Dirty:", 14) == 0 && sscanf(line + 14, "%ld", &kib) == 1))
			total += kib;
	}
	fclose(rollup);
	out = fopen(path, "w");
	if (out != NULL) {
		fprintf(out, "%ld\n", total);
		fclose(out);
	}
}
