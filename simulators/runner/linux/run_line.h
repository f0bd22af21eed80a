// Linux: the command line of bubblewrap (bwrap) that the runner builds
// for a run, word by word, in room of its own.
#ifndef RUNNER_RUN_LINE_H
#define RUNNER_RUN_LINE_H

#include <cstddef>

struct run_line {
	char *words[4096];
	size_t count;
	char text[1 << 18];
	size_t used;
	bool full; // a word did not fit: the line is not to be run
};

// Adds word, copied, to the end of line.
void run_line_add(run_line *line, const char *word);

// Adds the words option, first and second.
void run_line_add2(run_line *line, const char *option, const char *first, const char *second = nullptr);

#endif
