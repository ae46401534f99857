// `check` and `bench`: what a scenario records about itself, a check's result
// or a benchmark figure.
#include <charconv>
#include <cmath>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

namespace {

// A base-10 64-bit integer, the whole text, with an optional sign.
std::optional<int64_t> parseInt64(std::string_view s) {
  // A leading '+' is stripped because from_chars accepts only '-'.
  if (s.starts_with('+')) s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The empty check comes after stripping, so "+" alone fails. Trailing text ("12ms") and values
  // beyond int64 (out of range) both fail.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A finite 64-bit float, the whole text. Infinities and NaN have no JSON form.
std::optional<double> parseNumber(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars accepts "inf" and "nan", and isfinite rejects them. "1e999" fails as out of range.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

}  // namespace

int cmdCheck(Context& ctx, const Words& words) {
  // --step is taken out first, then --ms from the rest. What is left holds the name, the result,
  // then the reason words.
  auto [step, afterStep] = flag(words, "--step");
  auto [ms, left] = flag(afterStep, "--ms");
  if (left.size() < 2) {
    err(ctx,
        "usage: morvend check <name> PASS|FAIL|INFO|TIMEOUT [reason...] [--step s] [--ms n]\n");
    return 2;
  }
  Words reason(left.begin() + 2, left.end());
  Json body = {{"scenario", recordAs(ctx)},
               {"step", step},
               {"name", left[0]},
               {"result", left[1]},
               {"reason", join(reason, " ")}};
  // duration_ms is sent only when --ms parses. A missing or unreadable value just leaves the field
  // out.
  if (auto n = parseInt64(ms)) body["duration_ms"] = *n;
  auto answer = runAPI(ctx, "POST", "/run/check", body);
  if (!answer) return failWith(ctx.io, "morvend check:", answer.error());
  return 0;
}

int cmdBench(Context& ctx, const Words& words) {
  auto [step, left] = flag(words, "--step");
  if (left.size() < 2) {
    err(ctx, "usage: morvend bench <name> <value> [unit] [--step s]\n");
    return 2;
  }
  // Unlike --ms, a bad value ends the command with exit code 2 before any request is made.
  auto value = parseNumber(left[1]);
  if (!value) {
    err(ctx, "morvend bench: value must be a number\n");
    return 2;
  }
  Json body = {{"scenario", recordAs(ctx)},
               {"step", step},
               {"name", left[0]},
               {"value", *value},
               {"unit", left.size() > 2 ? left[2] : ""}};
  auto answer = runAPI(ctx, "POST", "/run/bench", body);
  if (!answer) return failWith(ctx.io, "morvend bench:", answer.error());
  return 0;
}

}  // namespace morvend
