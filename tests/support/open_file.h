// Opening a file by a UTF-8 path, the way of each platform (linux/,
// windows/).
#ifndef TESTS_OPEN_FILE_H
#define TESTS_OPEN_FILE_H

#include <cstdio>
#include <string>

// Returns the file opened with fopen's mode, or nullptr.
FILE *open_file(const std::string &path, const char *mode);

#endif
