/*
 * Optionally switches the portal's drain on or off with a PUT. It then reads the drain state with
 * a GET and prints whether draining is set and the ids of the runs still going. With --wait it
 * repeats the GET every ten seconds on the context's clock, until no run is going or the wait
 * limit has passed.
 */
#include <chrono>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "lab/lab.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr const char* drainPrefix = "morvend lab drain:";
constexpr auto drainPollEvery = std::chrono::seconds(10);

struct apiDrain {
  bool draining = false;
  std::vector<int64_t> running;

  static constexpr auto fields() {
    return std::tuple{field("draining", &apiDrain::draining), field("running", &apiDrain::running)};
  }
};

std::string idList(const std::vector<int64_t>& ids) {
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (auto id : ids) texts.push_back(std::to_string(id));
  return "[" + join(texts, " ") + "]";
}

}  // namespace

int labDrain(Context& ctx, const Words& words) {
  auto [waitText, rest] = flag(words, "--wait");
  if (!rest.empty()) {
    if (rest[0] != "on" && rest[0] != "off") {
      err(ctx, "usage: morvend lab drain [on|off] [--wait 30m]\n");
      return 2;
    }
    if (auto st = call(ctx, "PUT", "/api/drain", Json{{"on", rest[0] == "on"}}, nullptr); !st) {
      return failWith(ctx.io, drainPrefix, st.error());
    }
  }
  bool waiting = !waitText.empty();
  // A wait text that does not parse counts as a zero limit, not as an error, while waiting stays
  // on.
  auto limit = parseDuration(waitText).value_or(Duration::zero());
  Clock& clock = *ctx.clock;
  auto start = clock.now();
  while (true) {
    apiDrain state;
    if (auto st = callInto(ctx, "GET", "/api/drain", std::nullopt, state); !st)
      return failWith(ctx.io, drainPrefix, st.error());
    bool going = !state.running.empty();
    // Reports and ends unless waiting, runs remain and the elapsed time is still within the limit;
    // with --wait 30m and runs still going after 31 minutes, it prints the list and returns.
    if (!(waiting && going && clock.now() - start <= limit)) {
      outf(ctx, "draining: %s; runs going: %s\n", state.draining ? "true" : "false",
           idList(state.running));
      // Exit 1 only when a wait ran out with runs still going; without --wait, going runs still
      // give 0.
      return waiting && going ? 1 : 0;
    }
    clock.sleep(drainPollEvery);
  }
}

}  // namespace morvend
