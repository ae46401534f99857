/*
 * Fetches the run list as text from GET /api/runs and decodes its "runs" array into apiRun
 * records. It returns either the whole list or the first error met, from the call or from
 * decoding.
 */
#include "cli/json.hpp"
#include "portal/call_text.hpp"
#include "runs/api_run.hpp"

namespace morvend {

namespace {

struct runsAnswer {
  std::vector<apiRun> runs;
  static constexpr auto fields() { return std::tuple{field("runs", &runsAnswer::runs)}; }
};

}  // namespace

Result<std::vector<apiRun>> listRuns(Context& ctx) {
  auto text = callText(ctx, "GET", "/api/runs", std::nullopt);
  if (!text) return std::unexpected(text.error());
  runsAnswer answer;
  if (auto st = decodeJsonText(*text, answer); !st) return std::unexpected(st.error());
  return std::move(answer.runs);
}

}  // namespace morvend
