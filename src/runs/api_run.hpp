#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/json.hpp"

namespace morvend {

// The portal's record of a run.
struct apiRun {
  int64_t id = 0;
  std::string kind;
  std::string args;
  std::string status;
  std::string started_by;
  std::string started_at;
  std::string error;
  std::string output;
  std::optional<int64_t> rerun_of;
  std::optional<int64_t> idle_s;
  bool stalled = false;
  int64_t stall_s = 0;
  std::string last_line;
  int64_t output_bytes = 0;

  static constexpr auto fields() {
    return std::tuple{
        field("id", &apiRun::id),
        field("kind", &apiRun::kind),
        field("args", &apiRun::args),
        field("status", &apiRun::status),
        field("started_by", &apiRun::started_by),
        field("started_at", &apiRun::started_at),
        field("error", &apiRun::error),
        field("output", &apiRun::output),
        field("rerun_of", &apiRun::rerun_of),
        field("idle_s", &apiRun::idle_s),
        field("stalled", &apiRun::stalled),
        field("stall_s", &apiRun::stall_s),
        field("last_line", &apiRun::last_line),
        field("output_bytes", &apiRun::output_bytes),
    };
  }
};

// The portal's list of runs (GET /api/runs), newest first. The answer's
// text is decoded run by run: a list of many runs as one tree would take
// several times its size on top of the records.
Result<std::vector<apiRun>> listRuns(Context& ctx);

// A run status as an exit code: passed 0, partial 3, anything else 1.
int statusCode(const std::string& status);

// "run #12 pipeline demo main: failed - STALLED, ... (why)" and a newline, on stdout.
void printRunLine(Context& ctx, const apiRun& run);

}  // namespace morvend
