// Windows: the system's text for an error code, as one line.
#ifndef WINDOWS_SYSTEM_MESSAGE_H
#define WINDOWS_SYSTEM_MESSAGE_H

#include <cstddef>

// Writes the system's text for error (GetLastError) into text, without its
// line end, or "error N" where the system has none.
void system_message(unsigned long error, char *text, size_t size);

#endif
