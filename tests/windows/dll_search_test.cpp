// Windows: where the programs find their DLL, that a DLL lacking a function
// is refused before any call, and that every program of ours that
// quillon-sim starts, however it is started, runs on the simulated DLLs
// while the platform's lie beside the program and on PATH. The platform's
// DLLs are stand-ins (tests/standins) that log each call.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "quillon_calls.h"
#include "quillon_vireo_calls.h"
#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

struct tool {
	const char *name;
	const char *dll;
	std::vector<std::string> args;
	int failure_status;
	std::vector<std::string> calls;
};

const tool tools[] = {
	{"motorswitch",
	 "quillon.dll",
	 {"on"},
	 -1,
	 {std::begin(quillon_calls::names), std::end(quillon_calls::names)}},
	{"vireoboot",
	 "quillon-vireo.dll",
	 {},
	 1,
	 {std::begin(quillon_vireo_calls::names), std::end(quillon_vireo_calls::names)}},
};

std::string full_path(const std::string &path)
{
	char full[MAX_PATH];
	DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
	return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

std::string bin_folder()
{
	const std::string self = sibling_program("x");
	return self.substr(0, self.find_last_of('\\'));
}

std::string standins(const std::string &variant)
{
	return bin_folder() + "\\standins\\" + variant;
}

void make_folder(const std::string &path)
{
	CreateDirectoryA(path.c_str(), nullptr);
	DWORD attributes = GetFileAttributesA(path.c_str());
	ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
		<< path;
}

void copy(const std::string &from, const std::string &to)
{
	ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE))
		<< from << " -> " << to << ": " << GetLastError();
}

// A folder of this test's own, below the current one, emptied first.
std::string test_folder(const std::string &name)
{
	const std::string folder = full_path(
		std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + name);
	WIN32_FIND_DATAA found;
	HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
	if (search != INVALID_HANDLE_VALUE) {
		do {
			if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
				DeleteFileA((folder + "\\" + found.cFileName).c_str());
		} while (FindNextFileA(search, &found));
		FindClose(search);
	}
	make_folder(folder);
	return folder;
}

// The programs alone in a folder, with no DLL beside them.
std::string programs_alone()
{
	const std::string folder = test_folder("programs");
	for (const tool &t : tools)
		copy(sibling_program(t.name), folder + "\\" + t.name + ".exe");
	return folder;
}

// A copy of a DLL whose header names another processor: a DLL for another
// architecture.
void make_foreign(const std::string &from, const std::string &to)
{
	std::string bytes = read_file(from, false);
	ASSERT_GT(bytes.size(), 0x40U);
	unsigned long pe = static_cast<unsigned char>(bytes[0x3c]) | static_cast<unsigned char>(bytes[0x3d])
									     << 8;
	ASSERT_LT(pe + 6, bytes.size());
	const bool amd64 = static_cast<unsigned char>(bytes[pe + 4]) == 0x64;
	bytes[pe + 4] = static_cast<char>(amd64 ? 0x4c : 0x64); // IMAGE_FILE_MACHINE_I386 or _AMD64
	bytes[pe + 5] = static_cast<char>(amd64 ? 0x01 : 0x86);
	FILE *file = fopen(to.c_str(), "wb");
	ASSERT_NE(file, nullptr) << to;
	fwrite(bytes.data(), 1, bytes.size(), file);
	fclose(file);
}

struct run_result {
	int exit_status;
	std::string out;
	std::string err;
	std::string log; // the stand-ins' calls
};

// Runs program with args, the stand-ins logging to a file of their own.
run_result run(const std::string &program, const std::vector<std::string> &args)
{
	const std::string base = full_path(std::string("dll-") +
					   testing::UnitTest::GetInstance()->current_test_info()->name());
	remove_file(base + ".log");
	scoped_env log("PLATFORM_STANDIN_LOG", base + ".log");
	run_result result;
	result.exit_status = run_child(program, args, base + ".out", base + ".err");
	result.out = read_file(base + ".out", true);
	result.err = read_file(base + ".err", true);
	result.log = read_file(base + ".log", true);
	for (const char *suffix : {".out", ".err", ".log"})
		remove_file(base + suffix);
	return result;
}

std::string platform_log(const tool &t)
{
	std::string log;
	for (const std::string &call : t.calls)
		if (call.find("motor_off") == std::string::npos)
			log += "platform " + call + "\n";
	return log;
}

bool one_line(const std::string &text)
{
	return !text.empty() && text.find('\n') == text.size() - 1;
}

bool starts_with(const std::string &text, const std::string &prefix)
{
	return text.compare(0, prefix.size(), prefix) == 0;
}

// Nothing of the simulator's is on the way: no setting, no folder, and
// the children outside any run.
struct outside_runner {
	outside_runner()
	{
		unset_env("QUILLON_SIM_RUN_JOB");
		mark_children_simulated(false);
	}
	~outside_runner() { mark_children_simulated(true); }
	outside_runner(const outside_runner &) = delete;
	outside_runner &operator=(const outside_runner &) = delete;
};

TEST(DllSearch, DllLackingAFunctionIsRefusedBeforeAnyCall)
{
	outside_runner outside;
	const std::string programs = programs_alone();
	for (const tool &t : tools) {
		for (const std::string &call : t.calls) {
			SCOPED_TRACE(std::string(t.name) + " without " + call);
			const std::string folder = standins("without-" + call);
			scoped_env path("PATH", folder);
			const run_result r = run(programs + "\\" + t.name + ".exe", t.args);
			EXPECT_EQ(r.exit_status, t.failure_status);
			EXPECT_EQ(r.log, "") << "a call reached the DLL";
			const std::string prefix = std::string(t.name) + ": cannot find " + call + " in " +
						   folder + "\\" + t.dll + ": ";
			EXPECT_TRUE(starts_with(r.err, prefix)) << r.err << "expected: " << prefix;
			EXPECT_TRUE(one_line(r.err)) << r.err;
		}
	}
}

TEST(DllSearch, PathEntriesAndTheCurrentFolder)
{
	outside_runner outside;
	const std::string programs = programs_alone();
	const std::string full = standins("full");
	const std::string foreign = test_folder("foreign");
	for (const tool &t : tools)
		make_foreign(full + "\\" + t.dll, foreign + "\\" + t.dll);
	// The current folder holds DLLs that lack a function: loaded, they
	// would say so.
	const std::string planted = test_folder("planted");
	for (const tool &t : tools)
		copy(standins("without-" + t.calls.back()) + "\\" + t.dll, planted + "\\" + t.dll);
	char here[MAX_PATH];
	ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, here), 0U);
	ASSERT_TRUE(SetCurrentDirectoryA(planted.c_str()));

	struct search_case {
		const char *what;
		std::string path;
		bool loads;        // the full stand-in, or else none
		std::string named; // a file the failure names
	};
	const search_case cases[] = {
		{"an absolute entry", full, true, ""},
		{"a quoted entry", "\"" + full + "\"", true, ""},
		{"an entry with a trailing backslash", full + "\\", true, ""},
		{"a relative entry", "..\\..\\bin\\standins\\full", false, ""},
		{"empty entries", ";;", false, ""},
		{"the current folder by name", ".", false, ""},
		{"no PATH at all", "", false, ""},
		{"a DLL of another architecture alone", foreign, false, foreign},
		{"a DLL of another architecture before the right one", foreign + ";" + full, true, ""},
	};
	for (const search_case &c : cases) {
		for (const tool &t : tools) {
			SCOPED_TRACE(std::string(t.name) + ", " + c.what + ": PATH=" + c.path);
			scoped_env path("PATH", c.path);
			const run_result r = run(programs + "\\" + t.name + ".exe", t.args);
			if (c.loads) {
				EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
				EXPECT_EQ(r.log, platform_log(t));
				EXPECT_EQ(r.err.find(t.dll), std::string::npos) << r.err;
				continue;
			}
			EXPECT_EQ(r.exit_status, t.failure_status);
			EXPECT_EQ(r.log, "");
			EXPECT_TRUE(starts_with(r.err, std::string(t.name) + ": cannot load " + t.dll + ": "))
				<< r.err;
			EXPECT_TRUE(one_line(r.err)) << r.err;
			if (!c.named.empty()) {
				EXPECT_NE(r.err.find(c.named + "\\" + t.dll), std::string::npos) << r.err;
			}
		}
	}
	SetCurrentDirectoryA(here);
}

// Outside a run no variable changes where a program looks for its DLL:
// neither a folder named the way earlier runners named theirs, nor the name
// of a run's own job that the program is not in. PATH holds a DLL that
// lacks a call, which the program then finds and refuses.
TEST(DllSearch, NoVariableChangesTheSearchOutsideARun)
{
	outside_runner outside;
	const std::string programs = programs_alone();
	const char *const variables[][2] = {
		{"QUILLON_SIM_DLL_DIR", nullptr},
		{"QUILLON_SIM_RUN_JOB", "Local\\quillon-sim-run-1"},
	};
	for (const auto &variable : variables) {
		for (const tool &t : tools) {
			SCOPED_TRACE(std::string(t.name) + ", " + variable[0]);
			scoped_env named(variable[0],
					 variable[1] != nullptr ? variable[1] : standins("full"));
			scoped_env path("PATH", standins("without-" + t.calls.back()));
			const run_result r = run(programs + "\\" + t.name + ".exe", t.args);
			EXPECT_EQ(r.exit_status, t.failure_status) << r.out << r.err;
			EXPECT_EQ(r.log, "");
			EXPECT_NE(r.err.find("cannot find " + t.calls.back()), std::string::npos) << r.err;
			EXPECT_TRUE(one_line(r.err)) << r.err;
		}
	}
}

// A DLL that cannot be loaded is named by its full path in the system's
// text ("%1 is not a valid Win32 application.").
TEST(DllSearch, SystemTextNamesTheFile)
{
	outside_runner outside;
	const std::string programs = programs_alone();
	const std::string foreign = test_folder("foreign");
	make_foreign(standins("full") + "\\quillon.dll", foreign + "\\quillon.dll");
	scoped_env path("PATH", foreign);
	const run_result r = run(programs + "\\motorswitch.exe", {"on"});
	EXPECT_EQ(r.exit_status, -1);
	EXPECT_EQ(r.err.find("%1"), std::string::npos) << r.err;
	EXPECT_NE(r.err.find(": cannot load quillon.dll: "), std::string::npos) << r.err;
	EXPECT_NE(r.err.find(foreign + "\\quillon.dll"), std::string::npos) << r.err;
}

// The runner: however a program of ours is started inside it, it runs on
// the simulated DLLs, with the platform's beside it (which a program loads
// first when it runs alone) and on PATH.
TEST(RunnerOnWindows, EveryProgramItStartsRunsOnTheSimulator)
{
	outside_runner outside;
	const std::string beside = test_folder("beside");
	for (const tool &t : tools) {
		copy(sibling_program(t.name), beside + "\\" + t.name + ".exe");
		copy(standins("full") + "\\" + t.dll, beside + "\\" + t.dll);
	}
	// Alone, the copies take the platform's DLL beside them.
	{
		const run_result alone = run(beside + "\\motorswitch.exe", {"on"});
		ASSERT_EQ(alone.exit_status, 0) << alone.out << alone.err;
		ASSERT_EQ(alone.log, platform_log(tools[0]));
	}
	const std::string batch = test_folder("batch");
	auto write_batch = [&](const std::string &name, const std::string &lines) {
		FILE *file = fopen((batch + "\\" + name).c_str(), "wb");
		ASSERT_NE(file, nullptr);
		fputs(("@echo off\r\n" + lines).c_str(), file);
		fclose(file);
	};
	write_batch("by-path.bat",
		    "\"" + beside + "\\motorswitch.exe\" on\r\n\"" + beside + "\\vireoboot.exe\"\r\n");
	write_batch("from-its-folder.bat", "cd /d \"" + beside + "\"\r\nmotorswitch on\r\nvireoboot\r\n");
	write_batch("by-name.cmd", "motorswitch on\r\nvireoboot\r\n");

	struct start_case {
		const char *what;
		std::vector<std::string> args;
		std::string folder; // where the runner starts
	};
	const std::vector<start_case> cases = {
		{"by full path", {beside + "\\motorswitch.exe", "on"}, batch},
		{"by a relative path",
		 {"..\\" + beside.substr(beside.find_last_of('\\') + 1) + "\\motorswitch.exe", "on"},
		 batch},
		{"by name from the program's folder", {"motorswitch", "on"}, beside},
		{"from a batch file, by path", {batch + "\\by-path.bat"}, batch},
		{"from a batch file that goes to the program's folder",
		 {batch + "\\from-its-folder.bat"},
		 batch},
		{"from a batch file found through PATHEXT, by name", {"by-name"}, batch},
	};
	scoped_env path("PATH", standins("full") + ";" + beside);
	char here[MAX_PATH];
	ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, here), 0U);
	for (const start_case &c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_TRUE(SetCurrentDirectoryA(c.folder.c_str()));
		const std::string record = full_path(std::string("..\\") + "runner-record.calls");
		remove_file(record);
		scoped_env tape_record("QUILLON_SIM_RECORD", record);
		scoped_env vireo_record("QUILLON_VIREO_SIM_RECORD", record);
		const run_result r = run(sibling_program("quillon-sim"), c.args);
		const std::vector<std::string> calls = split_lines(read_file(record, true));
		remove_file(record);
		EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
		EXPECT_EQ(r.log, "") << "the platform's DLL was called";
		EXPECT_NE(r.out.find("* Turning tape motor on."), std::string::npos) << r.out << r.err;
		ASSERT_GE(calls.size(), 4U);
		EXPECT_EQ(calls.front().compare(0, 20, "quill_driver_open_ex"), 0) << calls.front();
	}
	SetCurrentDirectoryA(here);

	// Inside a run, a program of ours whose environment lost the name of
	// the run's own job, or names another's, loads no DLL at all, also
	// when started anew by start; a folder named as earlier runners named
	// theirs changes nothing. The platform's DLL is on PATH, beside the
	// programs and in the folder named.
	const std::string platform = standins("full");
	write_batch("cleared.bat", "set QUILLON_SIM_RUN_JOB=\r\n\"" + beside + "\\motorswitch.exe\" on\r\n");
	write_batch("another.bat", "set QUILLON_SIM_RUN_JOB=Local\\quillon-sim-run-1\r\n\"" + beside +
					   "\\vireoboot.exe\"\r\n");
	write_batch("started.bat", "set QUILLON_SIM_RUN_JOB=\r\nstart /wait /b \"\" \"" + beside +
					   "\\vireoboot.exe\"\r\nexit /b %errorlevel%\r\n");
	write_batch("elsewhere.bat",
		    "set \"QUILLON_SIM_DLL_DIR=" + platform + "\"\r\n\"" + beside + "\\vireoboot.exe\"\r\n");
	struct lost_case {
		const char *script;
		const tool &program;
		const char *why; // nullptr: it runs on the simulator
	};
	const char *const not_found = "inside quillon-sim, the run's own job is not found";
	const lost_case lost[] = {
		{"cleared.bat", tools[0], not_found},
		{"another.bat", tools[1], not_found},
		{"started.bat", tools[1], not_found},
		{"elsewhere.bat", tools[1], nullptr},
	};
	for (const lost_case &c : lost) {
		SCOPED_TRACE(c.script);
		const run_result r = run(sibling_program("quillon-sim"), {batch + "\\" + c.script});
		EXPECT_EQ(r.log, "") << "the platform's DLL was called";
		if (c.why == nullptr) {
			EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
			continue;
		}
		EXPECT_EQ(r.exit_status, c.program.failure_status) << r.out << r.err;
		const std::string prefix =
			std::string(c.program.name) + ": cannot load " + c.program.dll + ": " + c.why;
		EXPECT_TRUE(starts_with(r.err, prefix)) << r.err;
		EXPECT_TRUE(one_line(r.err)) << r.err;
	}
}

// A program of the run that outlives its command, started in the
// background, ends with the runner: it does not run on after the run,
// where the run's mark would be gone, to load the platform's DLL.
TEST(RunnerOnWindows, ProgramsOfTheRunEndWithIt)
{
	outside_runner outside;
	const std::string folder = test_folder("outliving");
	copy(sibling_program("motorswitch"), folder + "\\motorswitch.exe");
	copy(standins("full") + "\\quillon.dll", folder + "\\quillon.dll");
	const std::string later = folder + "\\later.out";
	auto write_batch = [&](const std::string &name, const std::string &lines) {
		FILE *file = fopen((folder + "\\" + name).c_str(), "wb");
		ASSERT_NE(file, nullptr);
		fputs(("@echo off\r\n" + lines).c_str(), file);
		fclose(file);
	};
	write_batch("later.bat", "ping -n 3 127.0.0.1 >nul\r\nset QUILLON_SIM_RUN_JOB=\r\n\"" + folder +
					 "\\motorswitch.exe\" on >\"" + later + "\" 2>&1\r\n");
	write_batch("outliving.bat",
		    "start /b \"\" cmd /c call \"" + folder + "\\later.bat\"\r\nexit /b 0\r\n");
	const run_result r = run(sibling_program("quillon-sim"), {folder + "\\outliving.bat"});
	EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
	// Time for the background program, had it lived, to run the tool.
	Sleep(6000);
	EXPECT_EQ(read_file(later, true), "") << "a program of the run outlived it";
	EXPECT_EQ(r.log, "") << "the platform's DLL was called";
}

// A run's own job grants its programs, and anyone of the user's, what
// recognises a run and no more: no program ends it, lets a process break
// away from it, or changes its limits.
TEST(RunnerOnWindows, RunsJobGrantsOnlyWhatRecognisesIt)
{
	outside_runner outside;
	const std::string folder = test_folder("waiting");
	// The batch file waits until the test has looked.
	ASSERT_TRUE(write_file(folder + "\\waiting.bat",
			       "@echo off\r\n:wait\r\nif not exist \"%~dp0stop\" goto wait\r\n"));
	const child_process runner = start_child(sibling_program("quillon-sim"), {folder + "\\waiting.bat"},
						 folder + "\\out", folder + "\\err");
	int seen = 0;
	// The run's own job bears the runner's process number.
	const DWORD runner_id = GetProcessId(reinterpret_cast<HANDLE>(static_cast<intptr_t>(runner.id)));
	for (int tries = 0; tries < 100 && seen == 0; tries++) {
		Sleep(50);
		for (int number = 0; number < 4; number++) {
			const std::wstring name = L"Local\\quillon-sim-run-" + std::to_wstring(runner_id) +
						  L"-" + std::to_wstring(number);
			HANDLE query = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, name.c_str());
			if (query == nullptr)
				continue;
			seen++;
			CloseHandle(query);
			for (DWORD right : {static_cast<DWORD>(JOB_OBJECT_SET_ATTRIBUTES),
					    static_cast<DWORD>(JOB_OBJECT_TERMINATE)}) {
				HANDLE more = OpenJobObjectW(right, FALSE, name.c_str());
				EXPECT_EQ(more, nullptr) << "the run's job grants " << right;
				if (more != nullptr)
					CloseHandle(more);
			}
		}
	}
	ASSERT_TRUE(write_file(folder + "\\stop", ""));
	EXPECT_GT(seen, 0) << "no job of the run's own was seen";
	EXPECT_EQ(wait_child(runner), 0) << read_file(folder + "\\err", true);
}

// Runs at once have a job of their own each, however many there are: more
// than the 64 that the runner's earlier job names allowed, each of them on
// the simulator, all running together until the test lets them end.
TEST(RunnerOnWindows, AnyNumberOfRunsAtOnce)
{
	outside_runner outside;
	const std::string folder = test_folder("many");
	ASSERT_TRUE(write_file(folder + "\\many.bat",
			       "@echo off\r\n:wait\r\nif not exist \"%~dp0stop\" goto wait\r\n\"" +
				       sibling_program("motorswitch") + "\" on\r\n"));
	std::vector<child_process> runners;
	const int count = 66;
	for (int i = 0; i < count; i++)
		runners.push_back(start_child(sibling_program("quillon-sim"), {folder + "\\many.bat"},
					      folder + "\\out" + std::to_string(i),
					      folder + "\\err" + std::to_string(i)));
	Sleep(3000);
	ASSERT_TRUE(write_file(folder + "\\stop", ""));
	for (int i = 0; i < count; i++) {
		SCOPED_TRACE("run " + std::to_string(i));
		EXPECT_EQ(wait_child(runners[static_cast<size_t>(i)]), 0)
			<< read_file(folder + "\\err" + std::to_string(i), true);
		EXPECT_NE(read_file(folder + "\\out" + std::to_string(i), true)
				  .find("* Turning tape motor on."),
			  std::string::npos);
	}
}

// Every run on the simulator says so, for a prompt to show.
TEST(RunnerOnWindows, RunSaysWhatItIs)
{
	outside_runner outside;
	const std::string folder = test_folder("active");
	ASSERT_TRUE(write_file(folder + "\\active.bat", "@echo off\r\necho [%QUILLON_SIM_ACTIVE%]\r\n"));
	const run_result r = run(sibling_program("quillon-sim"), {folder + "\\active.bat"});
	EXPECT_EQ(r.exit_status, 0) << r.err;
	EXPECT_EQ(r.out, "[1]\n");
}

// A replay answers as its capture says also to a batch file that clears or
// changes QUILLON_SIM_REPLAY: the run names the capture to its programs.
TEST(RunnerOnWindows, ReplayKeepsToItsCaptureWhateverTheEnvironment)
{
	const std::string folder = test_folder("replay");
	const std::string capture = folder + "\\no-play.capture";
	ASSERT_TRUE(write_file(
		capture, "quillon-sim capture 2\ncommand: motorswitch on\nquillon 1 run: motorswitch on\n"
			 "quillon 1 call: quill_driver_open_ex(&handle, NULL) = 0\n"
			 "quillon 1 call: quill_tap_get_ver(handle, &status) = 1, status 1\n"
			 "quillon 1 call: quill_tap_motor_on(handle, &status) = 1, status 251\n"
			 "quillon 1 call: quill_driver_close(handle) = 0\n"));
	const std::string other = folder + "\\other.capture";
	ASSERT_TRUE(write_file(other, "quillon-sim capture 2\ncommand: motorswitch on\n"));
	const char *const changes[] = {"set QUILLON_SIM_REPLAY=", "set QUILLON_SIM_REPLAY_STATE=",
				       "set \"QUILLON_SIM_REPLAY=OTHER\""};
	for (const char *change : changes) {
		SCOPED_TRACE(change);
		std::string line = change;
		const size_t at = line.find("OTHER");
		if (at != std::string::npos)
			line.replace(at, 5, other);
		ASSERT_TRUE(write_file(folder + "\\changed.bat",
				       "@echo off\r\n" + line + "\r\nmotorswitch on\r\n"));
		const run_result r =
			run(sibling_program("quillon-sim"), {"--replay", capture, folder + "\\changed.bat"});
		EXPECT_EQ(r.exit_status, -1) << r.out << r.err;
		EXPECT_NE(r.out.find("Tape drive not on <PLAY>."), std::string::npos) << r.out << r.err;
		EXPECT_EQ(r.log, "") << "the platform's DLL was called";
	}
}

// Outside a run, the simulated DLLs answer as no adapter: a leftover beside
// a program, or one in a folder on PATH, says so and fails.
TEST(RunnerOnWindows, SimulatedDllOutsideARunFindsNoAdapter)
{
	outside_runner outside;
	const std::string leftover = test_folder("leftover");
	const std::string simulator = bin_folder() + "\\..\\simulator";
	for (const tool &t : tools) {
		copy(sibling_program(t.name), leftover + "\\" + t.name + ".exe");
		copy(simulator + "\\" + t.dll, leftover + "\\" + t.dll);
	}
	for (const bool on_path : {false, true}) {
		scoped_env path("PATH", on_path ? full_path(simulator) : "");
		for (const tool &t : tools) {
			SCOPED_TRACE(std::string(t.name) +
				     (on_path ? ", the simulator folder on PATH" : ", beside it"));
			const std::string program =
				on_path ? sibling_program(t.name) : leftover + "\\" + t.name + ".exe";
			const run_result r = run(program, t.args);
			EXPECT_EQ(r.exit_status, t.failure_status) << r.out << r.err;
			EXPECT_NE(r.err.find(" the simulated adapters work only inside quillon-sim"),
				  std::string::npos)
				<< r.err;
			EXPECT_EQ(r.log, "");
		}
	}
}

// A batch file gets each argument as it was given to the runner, in %~1 and
// on; one that cmd cannot take intact is refused before anything runs.
TEST(RunnerOnWindows, BatchFileArgumentsReachItUnchanged)
{
	outside_runner outside;
	const std::string folder = test_folder("args");
	const std::string script = folder + "\\args.bat";
	FILE *file = fopen(script.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	// cmd prints in the console's code page: the last argument, which is
	// not ASCII, is shown by print_args, in UTF-8.
	fputs("@echo off\r\n", file);
	for (int i = 1; i <= 8; i++)
		fprintf(file, "set \"q_arg%d=[%%~%d]\"\r\nset q_arg%d\r\n", i, i, i);
	fprintf(file, "\"%s\" \"%%~9\"\r\n", sibling_program("print_args").c_str());
	fclose(file);

	const std::vector<std::string> given = {"x&echo.INJECTED", "a|b",       "<in", "out>",      "a^b",
						"!PATH!",          "two words", "",    "(x) ü 記録"};
	const run_result r = run(sibling_program("quillon-sim"), [&] {
		std::vector<std::string> args = {script};
		args.insert(args.end(), given.begin(), given.end());
		return args;
	}());
	EXPECT_EQ(r.exit_status, 0) << r.err;
	std::string expected;
	for (size_t i = 0; i + 1 < given.size(); i++)
		expected += "q_arg" + std::to_string(i + 1) + "=[" + given[i] + "]\n";
	expected += "[" + given.back() + "]\n";
	EXPECT_EQ(r.out, expected);
	EXPECT_EQ(r.out.find("INJECTED\n"), std::string::npos);

	// By name, through PATHEXT, from the current folder.
	char here[MAX_PATH];
	ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, here), 0U);
	ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
	const run_result by_name = run(sibling_program("quillon-sim"), {"args", "plain"});
	SetCurrentDirectoryA(here);
	EXPECT_EQ(by_name.exit_status, 0) << by_name.err;
	EXPECT_EQ(by_name.out.substr(0, by_name.out.find('\n') + 1), "q_arg1=[plain]\n");

	for (const std::string &refused :
	     {std::string("q\"uote"), std::string("50%PATH%"), std::string("a\nb")}) {
		SCOPED_TRACE(refused);
		const run_result no = run(sibling_program("quillon-sim"), {script, "fine", refused});
		EXPECT_EQ(no.exit_status, 125);
		EXPECT_EQ(no.out, "") << "the batch file ran";
		EXPECT_TRUE(starts_with(no.err, "quillon-sim: cannot pass argument 2 to the batch file "))
			<< no.err;
		EXPECT_TRUE(one_line(no.err)) << no.err;
	}
}

} // namespace
