// libFuzzer target: a capture, as any file a user names to --replay may
// be. The runners' check of the whole capture, then every line taken and
// split as the replay takes them, a call's outcome read as a setting's,
// and the same bytes read as a line of a replay's state file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sim_capture_form.h"
#include "sim_setting.h"

namespace {

sim_capture_reader reader; // static, for its size, as in the programs

// The bytes as a file that the reader reads a piece at a time.
int file_of(const uint8_t *data, size_t size)
{
	static int file = -1;
	if (file < 0)
		file = memfd_create("capture", 0);
	if (file < 0 || ftruncate(file, 0) != 0)
		return -1;
	size_t done = 0;
	while (done < size) {
		const ssize_t wrote = pwrite(file, data + done, size - done, static_cast<off_t>(done));
		if (wrote <= 0)
			return -1;
		done += static_cast<size_t>(wrote);
	}
	return file;
}

void read_outcome(const char *text)
{
	const char *equals = strrchr(text, '=');
	if (equals == nullptr || equals[1] != ' ')
		return;
	const char *outcome = equals + 2;
	for (int tape = 0; tape <= 1; tape++) {
		sim_outcome read = {};
		read.tape = tape;
		(void)sim_setting_read_outcome(outcome, strlen(outcome), &read);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const int file = file_of(data, size);
	if (file < 0) {
		perror("fuzz_capture_reader: memfd");
		return -1;
	}
	sim_capture_read_from(&reader, file);
	(void)sim_capture_check(&reader);

	sim_capture_read_from(&reader, file);
	char *line = nullptr;
	int first = 1;
	while (sim_capture_next_line(&reader, &line) > 0) {
		if (first) {
			first = 0;
			(void)sim_capture_first_line(line, strlen(line));
			continue;
		}
		sim_capture_line split = {};
		if (sim_capture_split(line, &split) == 0 && strcmp(split.kind, "call") == 0)
			read_outcome(split.text);
		(void)sim_capture_tell(&reader);
	}

	// A state file's line, read as a record of one command.
	static const char key[] = "quillon motorswitch on";
	sim_state_record record = sim_state_none;
	(void)sim_state_read(reinterpret_cast<const char *>(data), size, key, sizeof key - 1, &record);
	return 0;
}
