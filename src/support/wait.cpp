/*
 * `support wait` reads the thread once to learn its newest message id and the caller's login. It
 * then polls for messages after that id until a poll holds one by someone else, or the timeout, by
 * default two hours, passes. It returns 0 after printing that poll's messages and 3 on timeout.
 */
#include <algorithm>
#include <chrono>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "support/support.hpp"

namespace morvend {

namespace {

constexpr auto supportPollEvery = std::chrono::seconds(30);
constexpr auto defaultTimeout = std::chrono::hours(2);

struct apiMe {
  std::string login;
  static constexpr auto fields() { return std::tuple{field("login", &apiMe::login)}; }
};

struct newMessages {
  std::vector<apiMessage> messages;
  static constexpr auto fields() { return std::tuple{field("messages", &newMessages::messages)}; }
};

// Returns the highest id among the messages and from; an empty list returns from unchanged.
int64_t lastId(const std::vector<apiMessage>& messages, int64_t from) {
  for (const auto& m : messages) from = std::max(from, m.id);
  return from;
}

}  // namespace

// A failed call gives an empty login, and then every message whose author is not empty counts as
// news.
std::string whoami(Context& ctx) {
  apiMe me;
  if (!callInto(ctx, "GET", "/api/me", std::nullopt, me)) return "";
  return me.login;
}

int supportWait(Context& ctx, const Words& words) {
  auto [timeoutText, rest] = flagValue(words, "--timeout");
  if (rest.size() != 1) return supportUsageError(ctx);
  Duration timeout = defaultTimeout;
  if (!timeoutText.empty()) {
    auto d = parseDuration(timeoutText);
    if (!d) {
      err(ctx, "morvend support wait: --timeout like 30m or 2h\n");
      return 2;
    }
    timeout = *d;
  }
  std::string path = "/api/support/" + pathEscape(rest[0]);
  apiThreadAnswer thread;
  if (auto st = callInto(ctx, "GET", path, std::nullopt, thread); !st)
    return failWith(ctx.io, "morvend support:", st.error());
  // Starting after the newest existing message keeps old messages from counting as news; an empty
  // thread starts at 0.
  int64_t last = lastId(thread.messages, 0);
  std::string login = whoami(ctx);
  Clock& clock = *ctx.clock;
  auto deadline = timeAfter(clock.now(), timeout);
  // The sleep comes before each poll, so the first look is 30 seconds in, and a poll begun just
  // before the deadline still runs.
  while (clock.now() < deadline) {
    clock.sleep(supportPollEvery);
    newMessages poll;
    // A failed poll is only a missed look; the next one may answer.
    if (!callInto(ctx, "GET", path + "?after=" + std::to_string(last), std::nullopt, poll))
      continue;
    // last moves on even when all new messages are the caller's own, so they are not fetched
    // again.
    last = lastId(poll.messages, last);
    bool news = std::any_of(poll.messages.begin(), poll.messages.end(),
                            [&](const apiMessage& m) { return m.author != login; });
    if (news) {
      // Every message of the poll prints, including the caller's own among them.
      for (const auto& m : poll.messages) printMessage(ctx, m);
      return 0;
    }
  }
  err(ctx, "morvend support wait: nothing new before the timeout\n");
  return 3;
}

}  // namespace morvend
