#pragma once
// A download that survives a slow or broken way to the portal: a broken or
// stalled transfer resumes where it stopped, one that cannot resume starts
// over, and only a whole file whose SHA-256 matches the portal's is done.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/error.hpp"
#include "portal/transport.hpp"

namespace morvend {

// Where the download's notes go ("morvend: " and a line end are added).
using NoteSink = std::function<void(std::string_view note)>;

// Notes on stderr, as the evidence command shows them.
NoteSink stderrNotes(Context& ctx);

struct dlOpts {
  Duration stall = std::chrono::seconds(30);   // no byte for this long cuts an attempt
  int idleMax = 8;                             // fruitless attempts in a row before giving up
  int sumMax = 3;                              // digest mismatches before giving up
  Duration backoff = std::chrono::seconds(1);  // first pause; doubles up to 10 s
  NoteSink progress;                           // empty: silent
  std::string label;  // names the transfer on a terminal's progress line; empty: no line
};

// What download keeps across attempts.
struct dlState {
  int64_t have = 0;    // bytes from the start of the file already in the local file
  int64_t total = -1;  // the whole length, -1 while unknown
  std::string etag;    // of the version being fetched
  std::string want;    // the announced SHA-256, hexadecimal
};

struct dlAttempt {
  int64_t received = 0;
  bool done = false;
  std::optional<Error> error;
};

Error errPermanent(std::string message);
Error errRestart();

// Fetches url into the open file fd (read, write, seek, truncate) and returns
// the file's SHA-256 in lowercase hex. A stop request ends it between pieces.
Result<std::string> download(Context& ctx, const std::string& url, const std::string& token, int fd,
                             const dlOpts& opts, const std::stop_token& stop = {});

// One attempt: a GET that continues from state.have. `onBytes` sees each
// piece written and a restart of the count (when a 200 starts over).
struct dlProgressHooks {
  std::function<void(int64_t)> advanced;
  std::function<void(const dlState&)> restarted;
};
dlAttempt dlOnce(Context& ctx, const std::string& url, const std::string& token, int fd,
                 dlState& state, Duration stall, std::stop_token stop = {},
                 const dlProgressHooks& hooks = {});

// A GET for a file's bytes: the token, the client kind and
// Accept-Encoding: identity, which every such request carries.
HttpRequest dlRequest(Context& ctx, const std::string& url, const std::string& token);

// What the portal announces for a file without sending it: its size (-1 when
// not said) and SHA-256 (empty when not said), from the head of the answer
// to a request for its first byte. Lets a caller tell whether a local copy
// is already the portal's file.
struct dlAnnounced {
  int64_t size = -1;
  std::string sha256;
};
Result<dlAnnounced> dlAnnounce(Context& ctx, const std::string& url, const std::string& token,
                               Duration limit);

// "bytes 0-99/1000" gives (0, 1000); "bytes */1000" gives (0, 1000). An
// unknown size does not parse.
struct ContentRange {
  int64_t start = 0;
  int64_t size = 0;
};
std::optional<ContentRange> contentRange(std::string_view header);

// SHA-256 of the whole file, read from the start; the position ends at the end.
Result<std::string> fileSum(int fd);

}  // namespace morvend
