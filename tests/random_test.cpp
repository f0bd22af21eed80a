// Randomised runs of both programs: library outcomes drawn from the
// boundaries and from random 32-bit values, and random command lines.
// Each run is checked against properties that hold whatever the outcome,
// read off the call record rather than off the outcomes we asked for.
//
// QUILLON_TEST_SEED repeats a failing series (the seed is printed with
// every failure); QUILLON_TEST_RUNS sets the runs per test (default 50).
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/tool_run.h"

namespace {

unsigned long env_number(const char *name, unsigned long fallback)
{
	const char *text = getenv(name);
	if (text == nullptr || *text == '\0')
		return fallback;
	return strtoul(text, nullptr, 0);
}

class Draw {
      public:
	explicit Draw(unsigned long seed) : rng_(static_cast<std::mt19937::result_type>(seed)) {}

	bool chance(unsigned percent) { return pick(100) < percent; }

	unsigned pick(unsigned count) { return std::uniform_int_distribution<unsigned>(0, count - 1)(rng_); }

	// A call result or status: the expected value often, else a boundary
	// or any 32-bit value.
	int32_t value(int32_t expected)
	{
		static const int32_t boundaries[] = {
			0,   1,   -1,   2,    8,    9,    245,       246,       251,   254, 255,
			256, -99, -100, -101, -102, -103, INT32_MIN, INT32_MAX, 0x1FB, -5,
		};
		if (chance(70))
			return expected;
		if (chance(60))
			return boundaries[pick(sizeof boundaries / sizeof boundaries[0])];
		return static_cast<int32_t>(static_cast<uint32_t>(rng_()));
	}

	// "R:S" for a tape call: sometimes the call writes no status.
	std::string tape_outcome(int32_t result, int32_t status)
	{
		return std::to_string(value(result)) + ":" +
		       (chance(15) ? "none" : std::to_string(value(status)));
	}

	std::string word()
	{
		static const char *const known[] = {"on", "off", "ON",  "Off",  "oN", "OFF",
						    "o",  "of",  "onn", "offf", ""};
		switch (pick(4)) {
		case 0:
			return known[pick(sizeof known / sizeof known[0])];
		case 1:
			return std::string(200 + pick(2000), static_cast<char>('a' + pick(26)));
		case 2: {
			std::string w = pick(2) ? "on" : "off";
			w += static_cast<char>(0x80 + pick(0x7f)); // a non-ASCII byte
			return pick(2) ? w : w.substr(w.size() - 1) + w.substr(0, w.size() - 1);
		}
		default: {
			std::string w;
			for (unsigned i = 0, n = 1 + pick(12); i < n; i++)
				w += static_cast<char>(1 + pick(255));
			return w;
		}
		}
	}

	std::vector<std::string> command_line()
	{
		if (chance(60))
			return {pick(2) ? "on" : "off"};
		std::vector<std::string> args;
		for (unsigned i = 0, n = pick(5); i < n; i++)
			args.push_back(word());
		return args;
	}

      private:
	std::mt19937 rng_;
};

// Whether a record line is of the named call, and whether it ends in tail.
bool call_is(const std::string &line, const std::string &call)
{
	return line.rfind(call + "(", 0) == 0;
}

bool reports(const std::string &line, const std::string &tail)
{
	return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

class RandomRuns : public testing::TestWithParam<int> {
      protected:
	void SetUp() override
	{
		const unsigned long base =
			env_number("QUILLON_TEST_SEED", static_cast<unsigned long>(time(nullptr)));
		seed_ = base + static_cast<unsigned long>(GetParam());
		runs_ = env_number("QUILLON_TEST_RUNS", 50);
	}

	std::string trace(const std::vector<std::string> &args, const std::string &setting) const
	{
		return "QUILLON_TEST_SEED=" + std::to_string(seed_ - static_cast<unsigned long>(GetParam())) +
		       " (shard " + std::to_string(GetParam()) + "), args " + describe_args(args) +
		       ", setting " + setting;
	}

	unsigned long seed_ = 0;
	unsigned long runs_ = 0;
};

using MotorswitchRandom = RandomRuns;
using VireobootRandom = RandomRuns;

TEST_P(MotorswitchRandom, HoldsItsPromises)
{
	Draw draw(seed_);
	for (unsigned long i = 0; i < runs_; i++) {
		const std::vector<std::string> args = draw.command_line();
		const std::string setting =
			"open=" + std::to_string(draw.value(0)) + ",get_ver=" + draw.tape_outcome(1, 1) +
			",motor_on=" + draw.tape_outcome(1, 8) + ",motor_off=" + draw.tape_outcome(1, 9) +
			",close=" + std::to_string(draw.value(0));
		SCOPED_TRACE(trace(args, setting));
		const tool_run run = run_tool("motorswitch", args, tape_adapter, setting);
		const std::vector<std::string> &calls = run.calls;
		const bool valid = args.size() == 1 && (args[0] == "on" || args[0] == "off");

		EXPECT_EQ(run.err, "");
		EXPECT_EQ(run.out.rfind(native_text("\nmotorswitch v1.00 - "), 0), 0u);
		EXPECT_TRUE(reports(run.out, native_text("\n\n")));
		EXPECT_TRUE(run.exit_status == 0 || run.exit_status == failed_exit_status())
			<< run.exit_status;

		if (!valid) {
			EXPECT_TRUE(calls.empty());
			EXPECT_EQ(run.exit_status, failed_exit_status());
			continue;
		}
		ASSERT_FALSE(calls.empty());
		EXPECT_EQ(calls[0].rfind("quill_driver_open_ex(&handle, NULL) = ", 0), 0u) << calls[0];
		const bool opened = reports(calls[0], " = 0");
		if (!opened) {
			EXPECT_EQ(calls.size(), 1u);
			EXPECT_EQ(run.exit_status, failed_exit_status());
			continue;
		}

		// Opened: every later call on that handle, closed once, last.
		size_t closes = 0;
		for (size_t k = 1; k < calls.size(); k++) {
			EXPECT_EQ(calls[k].find("(handle"), calls[k].find('(')) << calls[k];
			closes += call_is(calls[k], "quill_driver_close");
		}
		EXPECT_EQ(closes, 1u);
		EXPECT_TRUE(call_is(calls.back(), "quill_driver_close")) << calls.back();
		ASSERT_GE(calls.size(), 3u);
		ASSERT_LE(calls.size(), 4u);
		EXPECT_TRUE(call_is(calls[1], "quill_tap_get_ver")) << calls[1];

		// A motor request only after the firmware check passed, and only
		// the one the command asked for.
		const bool version_ok = reports(calls[1], " = 1, status 1");
		EXPECT_EQ(calls.size() == 4, version_ok);
		const bool on = args[0] == "on";
		const bool right_motor = calls.size() == 4 &&
					 call_is(calls[2], on ? "quill_tap_motor_on" : "quill_tap_motor_off");
		if (calls.size() == 4) {
			EXPECT_TRUE(right_motor) << calls[2];
		}
		const bool motor_ok =
			right_motor && reports(calls[2], on ? " = 1, status 8" : " = 1, status 9");

		EXPECT_EQ(run.exit_status, version_ok && motor_ok ? 0 : failed_exit_status());
	}
}

TEST_P(VireobootRandom, HoldsItsPromises)
{
	Draw draw(seed_);
	for (unsigned long i = 0; i < runs_; i++) {
		const std::vector<std::string> args = draw.command_line();
		std::string setting;
		for (const char *call : {"init", "open", "control", "close", "uninit"})
			setting += (setting.empty() ? "" : ",") + std::string(call) + "=" +
				   std::to_string(draw.value(0));
		SCOPED_TRACE(trace(args, setting));
		const tool_run run = run_tool("vireoboot", args, vireo_adapter, setting);
		const std::vector<std::string> &calls = run.calls;

		EXPECT_EQ(run.out, "");
		EXPECT_TRUE(reports(run.err, native_text("\n")));
		ASSERT_FALSE(calls.empty());
		EXPECT_TRUE(call_is(calls[0], "quillon_plugin_init")) << calls[0];
		if (!reports(calls[0], " = 0")) {
			EXPECT_EQ(calls.size(), 1u);
			EXPECT_EQ(run.exit_status, 1);
			continue;
		}
		ASSERT_GE(calls.size(), 2u);
		EXPECT_EQ(calls[1].rfind("quillon_plugin_driver_open(&handle, NULL) = ", 0), 0u) << calls[1];
		if (!reports(calls[1], " = 0")) {
			EXPECT_EQ(calls.size(), 2u);
			EXPECT_EQ(run.exit_status, 1);
			continue;
		}
		ASSERT_EQ(calls.size(), 5u);
		EXPECT_EQ(calls[2].rfind("vireo_plugin_control_msg(handle, 4) = ", 0), 0u) << calls[2];
		EXPECT_EQ(calls[3].rfind("quillon_plugin_driver_close(handle) = ", 0), 0u) << calls[3];
		EXPECT_EQ(calls[4].rfind("quillon_plugin_uninit() = ", 0), 0u) << calls[4];
		EXPECT_EQ(run.exit_status, reports(calls[2], " = 0") ? 0 : 1);
	}
}

// Shards, so that the runs spread over the test jobs.
INSTANTIATE_TEST_SUITE_P(Shard, MotorswitchRandom, testing::Range(0, 6));
INSTANTIATE_TEST_SUITE_P(Shard, VireobootRandom, testing::Range(0, 6));

} // namespace
