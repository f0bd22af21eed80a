// Prints each of its arguments on a line of its own, in brackets, as UTF-8:
// the runner's tests compare what a program started through quillon-sim
// was given with what the runner was given.
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

int wmain(int argc, wchar_t *argv[])
{
	static char text[4 * 32768];
	for (int i = 1; i < argc; i++) {
		if (WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, sizeof text, nullptr, nullptr) == 0)
			return 1;
		printf("[%s]\n", text);
	}
	return 0;
}
#else
int main(int argc, char *argv[])
{
	for (int i = 1; i < argc; i++)
		printf("[%s]\n", argv[i]);
	return 0;
}
#endif
