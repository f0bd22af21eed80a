// Windows: Ctrl-C and Ctrl-Break end the program with Windows' own status
// for an interrupt, STATUS_CONTROL_C_EXIT (0xC000013A), as the system's
// default handler does, also under Wine, whose default ends the program
// with 0: "vireoboot && updater" must not go on after a request that was
// interrupted. The handler is in place before main runs.
#include <windows.h>

namespace {

BOOL WINAPI on_interrupt(DWORD event)
{
	if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
		ExitProcess(STATUS_CONTROL_C_EXIT);
	return FALSE;
}

struct interrupt_handler {
	interrupt_handler() { SetConsoleCtrlHandler(on_interrupt, TRUE); }
} installed;

} // namespace
