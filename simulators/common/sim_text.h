// Text put together piece by piece in a buffer, and the one form in which
// a capture writes a word that came from outside (a program's name, an
// argument): as a shell reads it back.
#ifndef SIM_TEXT_H
#define SIM_TEXT_H

#include <cstddef>
#include <cstring>

// Text in a buffer of size bytes, always terminated; full is set when a
// piece did not fit whole. (Lines are made at every call: this costs a
// tenth of formatted printing.)
struct sim_text {
	char *buffer;
	size_t size;
	size_t len;
	int full;
};

// Starts text in buffer, after the len bytes already there.
sim_text sim_text_in(char *buffer, size_t size, size_t len = 0);

// Appends the n bytes at piece, or the signed decimal value.
void sim_text_add_bytes(sim_text *text, const char *piece, size_t n);
void sim_text_add_int(sim_text *text, long long value);

// Appends piece. Inlined wherever it is called, also where code is built
// for size: a piece the caller spells out is measured as it is built.
__attribute__((always_inline)) inline void sim_text_add(sim_text *text, const char *piece)
{
	sim_text_add_bytes(text, piece, strlen(piece));
}

// The digits of hexadecimal, and a byte written as \xHH with them.
constexpr char sim_hex_digits[] = "0123456789abcdef";
void sim_text_escape_byte(char escaped[4], unsigned char byte);

// Appends word as a shell reads it back: as it is where it holds only
// letters, digits and -_./=:,+@%; in single quotes where it holds other
// characters or is empty; in bash's $'...' where it holds control
// characters, each as \xHH, so that it stays on its line.
void sim_text_add_word(sim_text *text, const char *word);

#endif
