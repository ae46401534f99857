#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/error.hpp"
#include "cli/json.hpp"
#include "cli/raw_json.hpp"

namespace morvend {

struct PortalAccess {
  std::string base;   // no trailing "/"
  std::string token;  // trimmed
};

// Where the portal is and where its token lies: MORVEND_URL (or the build's
// default) and MORVEND_TOKEN_FILE (or ~/.config/morvend/token).
PortalSettings portalSettings(const Environment& env);

// Base URL and token; the token file is read anew on every call, and its
// token checked before it goes anywhere (portal/token.hpp).
Result<PortalAccess> portal(Context& ctx);

// One JSON request. `out`, when given, receives the decoded answer. A non-2xx
// answer is an Error with kind status and the HTTP status.
Status call(Context& ctx, std::string_view method, std::string_view path,
            const std::optional<Json>& body, Json* out);

// As call, and also the answer's JSON text as received (without surrounding
// white space), for commands that print the portal's answer unchanged.
Status callKeepingText(Context& ctx, std::string_view method, std::string_view path,
                       const std::optional<Json>& body, Json* out, std::string* text);

// As call, decoding into a record of ours; fields that the record keeps
// undecoded (RawJson) get their text as received.
template <class T>
Status callInto(Context& ctx, std::string_view method, std::string_view path,
                const std::optional<Json>& body, T& out) {
  Json answer;
  if constexpr (holdsRawJson<T>()) {
    std::string text;
    if (auto st = callKeepingText(ctx, method, path, body, &answer, &text); !st) return st;
    if (auto st = decodeJson(answer, out); !st) return st;
    keepRawJson(text, out);
    return {};
  } else {
    if (auto st = call(ctx, method, path, body, &answer); !st) return st;
    return decodeJson(answer, out);
  }
}

Status callTimeout(Context& ctx, std::string_view method, std::string_view path,
                   const std::optional<Json>& body, Json* out, Duration limit);

// The raw answer of a GET-like request: at most 16 MiB, no JSON decoding.
Result<std::string> callRaw(Context& ctx, std::string_view method, std::string_view path);

// The failing-since mark of one waiting loop: unset while the portal answers.
using FailingSince = std::optional<Clock::TimePoint>;

// One GET that treats outages (502/503/504 and transport failures) as waiting
// time for up to 10 minutes. ok=false without an error: sleep and try again.
Result<bool> callWaiting(Context& ctx, std::string_view path, Json* out, FailingSince& since);

// The outcome of one round of a waiting loop: success, an outage still being
// ridden out (false), or the error that ends the wait.
Result<bool> rideOutage(Context& ctx, const Status& st, FailingSince& since);

// As callWaiting, decoding into a record; an answer that does not decode
// counts as an outage too, as a garbled answer from a failing portal would.
template <class T>
Result<bool> callWaitingInto(Context& ctx, std::string_view path, T& out, FailingSince& since) {
  Json answer;
  Status st = call(ctx, "GET", path, std::nullopt, &answer);
  if (st) st = decodeJson(answer, out);
  return rideOutage(ctx, st, since);
}

}  // namespace morvend
