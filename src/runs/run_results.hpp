#pragma once
// Everything a run produced, read in the three calls that `runs results`
// makes; shared by its text and JSON forms and the JUnit report.
#include <string>
#include <vector>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "runs/api_run.hpp"
#include "runs/res_records.hpp"

namespace morvend {

struct RunResults {
  apiRun run;
  resultsAnswer results;
  detailAnswer detail;
};

// GET /api/runs/{id}, then its results and its detail; the first failure ends it.
Result<RunResults> fetchResults(Context& ctx, const std::string& id);

// Scenarios of the detail answer first, then those that only steps or checks
// name, each once.
std::vector<std::string> scenarioOrder(const RunResults& r);

// An array the portal may have left out, read as empty.
template <class T>
const std::vector<T>& orEmpty(const std::optional<std::vector<T>>& v) {
  static const std::vector<T> none;
  return v ? *v : none;
}

}  // namespace morvend
