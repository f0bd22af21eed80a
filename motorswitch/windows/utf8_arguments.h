// The command line as UTF-8 text, from the UTF-16 one that Windows keeps.
#ifndef UTF8_ARGUMENTS_H
#define UTF8_ARGUMENTS_H

// Returns argv converted to UTF-8, with a null pointer after the last, or
// nullptr when it does not fit. Unpaired surrogates become U+FFFD.
char **utf8_arguments(int argc, wchar_t *argv[]);

#endif
