#pragma once
// A run's results as a JUnit XML report, the form CI systems (GitLab,
// Jenkins, GitHub Actions, Buildkite) show test results from.
#include <optional>
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/words.hpp"
#include "runs/run_results.hpp"

namespace morvend {

// The whole report: one testsuite per scenario, one testcase per check.
std::string junitReport(const RunResults& r);

// Writes the report to target: "-" is stdout; a file is written beside it as
// "<target>.part" and moved into place, so a reader never sees half a report.
Status writeJUnit(Context& ctx, const RunResults& r, const std::string& target);

// Takes `--junit FILE` (or --junit=FILE) out of the words. An empty value, a
// --junit left without one, and "-" where stdout carries other output
// (!toStdout: a wait's digest) are errors the caller reports as wrong usage.
struct JUnitFlag {
  std::optional<std::string> target;
  Words rest;
};
Result<JUnitFlag> takeJUnitFlag(const Words& words, bool toStdout);

// After a wait that ended with `code`: reads the run's results and writes the
// report to target. The wait's output and code stay as they were; only a
// report that could not be written turns a 0 into 1, with the reason on
// stderr after prefix.
int finishWithJUnit(Context& ctx, std::string_view prefix, const std::string& id,
                    const std::string& target, int code);

}  // namespace morvend
