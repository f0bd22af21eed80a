// The programs in the build tree load their libraries from the build tree
// only: a file in the current folder named like a library they load, the C
// library among them, is never loaded.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

const char *const planted[] = {"libc.so.6", "libquillon.so.1", "libquillon-vireo.so.1"};

TEST(LoadPath, LibrariesInTheCurrentFolderAreNotLoaded)
{
	char folder[] = "planted-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	for (const char *name : planted) {
		FILE *file = fopen((std::string(folder) + "/" + name).c_str(), "w");
		ASSERT_NE(file, nullptr);
		fputs("not a library\n", file);
		fclose(file);
	}
	char here[4096];
	ASSERT_NE(getcwd(here, sizeof here), nullptr);
	ASSERT_EQ(chdir(folder), 0);
	const tool_run motor = run_tool("motorswitch", {"on"}, tape_adapter, "");
	const tool_run boot = run_tool("vireoboot", {}, vireo_adapter, "");
	ASSERT_EQ(chdir(here), 0);
	for (const char *name : planted)
		remove_file(std::string(folder) + "/" + name);
	rmdir(folder);

	EXPECT_EQ(motor.exit_status, 0) << motor.out << motor.err;
	EXPECT_NE(motor.out.find("* Turning tape motor on.\n"), std::string::npos) << motor.out << motor.err;
	EXPECT_EQ(motor.calls.size(), 4U);
	EXPECT_EQ(boot.exit_status, 0) << boot.err;
	EXPECT_EQ(boot.calls.size(), 5U);
}

} // namespace
