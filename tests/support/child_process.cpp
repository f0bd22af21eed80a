// The parts of starting child processes that are the same everywhere; the
// platform halves are in linux/ and windows/.
#include "child_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "open_file.h"

// Reads and writes whole files, changes an environment variable for the length of a scope, and
// runs a child by starting it and then waiting. Children inherit the environment as they start, so
// a scoped_env has to be alive at that moment.
bool write_file(const std::string &path, const std::string &text)
{
	FILE *file = open_file(path, "wb");
	if (file == nullptr)
		return false;
	const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
	// Closing comes first in the condition so that it happens even after a short write; it can
	// also report buffered data that failed to reach the file.
	return fclose(file) == 0 && written;
}

std::string read_file(const std::string &path, bool text_mode)
{
	std::string data;
	FILE *file = open_file(path, text_mode ? "r" : "rb");
	if (file == nullptr)
		return data;
	char buffer[4096];
	size_t n = 0;
	while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
		data.append(buffer, n);
	fclose(file);
	return data;
}

scoped_env::scoped_env(const std::string &name, const std::string &value) : name_(name), was_set_(false)
{
	const char *saved = getenv(name.c_str());
	// Keeps a variable that was set but empty distinct from one that was not set.
	if (saved != nullptr) {
		saved_ = saved;
		was_set_ = true;
	}
	set_env(name, value);
}

scoped_env::~scoped_env()
{
	if (was_set_)
		set_env(name_, saved_);
	else
		unset_env(name_);
}

std::string scoped_env::preload_allowed_sanitizer_options()
{
	const char *options = getenv("ASAN_OPTIONS");
	const std::string saved = options != nullptr ? options : "";
	// With "a=1" already set this gives "a=1:verify_asan_link_order=0"; with nothing set there is
	// no leading colon.
	return saved + (saved.empty() ? "" : ":") + "verify_asan_link_order=0";
}

int run_child(const std::string &program, const std::vector<std::string> &args, const std::string &out_path,
	      const std::string &err_path)
{
	return wait_child(start_child(program, args, out_path, err_path));
}

bool under_valgrind()
{
	const char *preload = getenv("LD_PRELOAD");
	return preload != nullptr && strstr(preload, "vgpreload") != nullptr;
}
