// The warning of `runs start`: started scenarios that can never fit the
// project's test quota fail at once, so it says so before any waiting.
#include "runs/start_fit.hpp"

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/fit.hpp"

namespace morvend {

namespace {

bool selected(const fitScenario& s, const std::vector<std::string>& prefixes, bool full) {
  if (prefixes.empty()) return !s.manual || full;
  for (const auto& p : prefixes) {
    if (s.scenario.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

void printFit(Context& ctx, const std::string& project, const std::string& only, bool full) {
  auto got = getFit(ctx, project, "");
  if (!got) return;
  std::vector<std::string> prefixes;
  for (auto piece : split(only, ',')) {
    if (piece.empty()) continue;
    if (piece.ends_with('*')) piece.pop_back();
    prefixes.push_back(piece);
  }
  for (const auto& s : got->fit.scenarios) {
    if (s.at_once != 0 || !selected(s, prefixes, full)) continue;
    errf(ctx,
         "morvend: scenario %s needs %d cores, %.1f GB RAM, %d VM(s): more than the whole quota "
         "(%s); it fails at "
         "once (morvend projects fit %s)\n",
         s.scenario, s.cores, gb(static_cast<double>(s.ram_mb)), s.vm_count, s.binding, project);
  }
}

}  // namespace morvend
