#pragma once
// Following a run to its end and reading what it produced: wait, watch,
// events, results, the failure digest, output search and run comparison.
#include <chrono>
#include <optional>
#include <string>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/words.hpp"
#include "runs/res_records.hpp"

namespace morvend {

// Pause between two polls of `runs wait` (with or without --events) and of
// `runs watch`.
inline constexpr std::chrono::seconds waitPollEvery{10};
inline constexpr std::chrono::seconds watchPollEvery{3};

// Polls until the run ends and prints its digest, or with `output` the whole
// output. Exit 0 passed, 3 partial, 1 anything else.
int runWait(Context& ctx, const std::string& id, bool output);

// One clock-stamped line per change of a scenario, pause or status.
int runsWaitEvents(Context& ctx, const std::string& id);

// Prints the output as it grows, then the final status.
int runsWatch(Context& ctx, const std::string& id);

// With junit, also the JUnit report to that file; "-" puts it on stdout
// instead of the text or JSON form.
int runResults(Context& ctx, const std::string& id, bool json,
               const std::optional<std::string>& junit = std::nullopt);

// The failure digest on stdout (text, or the portal's JSON as received).
// Returns the run's status; on a failed call prints nothing.
Result<std::string> explain(Context& ctx, const std::string& id, bool json);
int runsExplain(Context& ctx, const std::string& id, bool json);

// GET of an answer that `--json` shows as received: with `printRaw` the
// answer's text goes to stdout; either way the parsed answer comes back.
Result<Json> getAnswer(Context& ctx, const std::string& path, bool printRaw);

int runsGrep(Context& ctx, const Words& words);
int runsDiff(Context& ctx, const Words& words);

// One check line: indent, result, name, the reason on one line, duration.
void printCheck(Context& ctx, const std::string& indent, const resCheck& check);

// " disk r/w 5.2M/352K, net in/out -/-", or empty without figures.
std::string stepUsage(const resStep& step);

// A scenario's duration: seconds cut to whole ones, as 2m10s.
std::string scenarioDuration(double seconds);

}  // namespace morvend
