// Windows: the system's text for an error code, as one line of UTF-8.
#ifndef WINDOWS_SYSTEM_MESSAGE_H
#define WINDOWS_SYSTEM_MESSAGE_H

#include <cstddef>

// Writes the system's text for error (GetLastError) into text, as UTF-8
// without its line end, and returns true; returns false, text empty, where
// the system has none. The text's inserts (%1 and on: "%1 is not a valid
// Win32 application.") are filled with subject, the file or name the
// error is about; without one they are left as they stand.
bool system_message(unsigned long error, char *text, size_t size, const wchar_t *subject = nullptr);

// Writes the system's text for error as a reason that goes after a colon:
// without its closing full stop, or "system error N" where the system has
// no text.
void system_reason(unsigned long error, char *text, size_t size);

#endif
