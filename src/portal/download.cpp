// The resumable download's loop of attempts: back-off, restarts, the digest
// check, and the notes and progress line a person sees.
#include "portal/download.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <curl/curl.h>
#include <openssl/evp.h>

#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "cli/progress.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/wire_url.hpp"

namespace morvend {

namespace {

// Cap for the back-off: from opts.backoff the pause doubles after each fruitless try. With a
// one-second backoff that is 1s, 2s, 4s, 8s, then 10s from then on.
constexpr Duration pauseMax = std::chrono::seconds(10);
// Read chunk for hashing: 262144 bytes, that is 256 KiB.
constexpr size_t sumBuffer = 262144;

// A negative total means the size is unknown, and it prints as "?".
std::string totalText(int64_t total) {
  return total < 0 ? "?" : std::to_string(total);
}

// Resets the state and empties the file with the offset at 0, so the next attempt writes from byte
// zero.
Status startOver(int fd, dlState& state) {
  state = dlState{};
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) < 0) {
    return fail("emptying the local file: " + errnoText(errno));
  }
  return {};
}

// Waits for the pause on the clock in use (tests drive it without waiting);
// false when a stop came.
bool pauseFor(Context& ctx, Duration d, const std::stop_token& stop) {
  // The sleep itself is not cut short by a stop; the stop is seen only once the pause is over.
  ctx.clock->sleep(d);
  return !stop.stop_requested();
}

// A URL that cannot be sent is a request that cannot be built: no attempt
// would ever succeed.
std::optional<std::string> unusableUrl(const std::string& url) {
  auto wire = wireUrl(url);
  if (!wire) return wire.error().text;
  // Only libcurl's verdict on parsing the whole URL is kept; the handle is freed before rc is
  // looked at.
  CURLU* u = curl_url();
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, wire->c_str(), CURLU_PATH_AS_IS);
  curl_url_cleanup(u);
  if (rc == CURLUE_OK) return std::nullopt;
  return goSprintf("parse \"%s\": %s", *wire, curl_url_strerror(rc));
}

// The terminal's progress line, which gives way to each note and then comes
// back where the count stands. Nothing at all unless stderr is a terminal.
class ProgressLine {
 public:
  ProgressLine(Context& ctx, const dlOpts& o)
      : ctx_(ctx), opts_(o), wanted_(!o.label.empty() && progressWanted(ctx)) {}

  // Dropping the current line lets the next advance draw a fresh one below the note.
  void note(const std::string& text) {
    if (!opts_.progress) return;
    line_.reset();
    opts_.progress(text);
  }
  // A new line starts at have - n and then advances by n. If have is 600 after a 100-byte chunk,
  // it starts at 500 and shows 600.
  void advanced(const dlState& s, int64_t n) {
    if (!wanted_) return;
    if (!line_) {
      line_.emplace(ctx_, opts_.label, s.total);
      line_->restart(s.have - n);
    }
    line_->setTotal(s.total);
    line_->advance(n);
  }
  void restarted() {
    if (line_) line_->restart(0);
  }

 private:
  Context& ctx_;
  const dlOpts& opts_;
  bool wanted_;
  std::optional<Progress> line_;
};

}  // namespace

NoteSink stderrNotes(Context& ctx) {
  return [&ctx](std::string_view note) { errf(ctx, "morvend: %s\n", note); };
}

Result<std::string> fileSum(int fd) {
  // Hashes from the first byte. A successful run ends with a seek back to the end, so later writes
  // append.
  if (lseek(fd, 0, SEEK_SET) < 0) return fail("seek: " + errnoText(errno));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> buf(sumBuffer);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      EVP_MD_CTX_free(ctx);
      return fail("read: " + errnoText(errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, d, &len);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  // Each digest byte becomes two lowercase hex digits, 64 characters for SHA-256.
  for (unsigned int i = 0; i < len; ++i) hex += goSprintf("%02x", d[i]);
  if (lseek(fd, 0, SEEK_END) < 0) return fail("seek: " + errnoText(errno));
  return hex;
}

Result<std::string> download(Context& ctx, const std::string& url, const std::string& token, int fd,
                             const dlOpts& opts, const std::stop_token& stop) {
  dlState state;
  if (auto st = startOver(fd, state); !st) return std::unexpected(st.error());
  // A URL that can never be sent fails as permanent before any attempt is made.
  if (auto bad = unusableUrl(url)) return std::unexpected(errPermanent(*bad));
  int fruitless = 0, mismatches = 0;
  Duration pause = opts.backoff;
  ProgressLine line(ctx, opts);
  dlProgressHooks hooks{[&](int64_t n) { line.advanced(state, n); },
                        [&](const dlState&) { line.restarted(); }};

  for (;;) {
    if (stop.stop_requested()) return fail("context canceled");
    dlAttempt a = dlOnce(ctx, url, token, fd, state, opts.stall, stop, hooks);
    // Permanent errors end the download at once without counting as a try.
    if (a.error && a.error->kind == Error::Kind::permanent) return std::unexpected(*a.error);
    if (!a.done || a.error) {
      ++fruitless;
      // A restart empties the file and tries again with no pause. It counts toward idleMax, and
      // received data never clears it here.
      if (a.error && a.error->kind == Error::Kind::restart) {
        if (fruitless >= opts.idleMax)
          return fail(goSprintf("%d tries in a row could not resume", fruitless));
        if (auto st = startOver(fd, state); !st) return std::unexpected(st.error());
        line.restarted();
        continue;
      }
      if (stop.stop_requested()) return fail("context canceled");
      // Any data received resets both the count and the pause, so only consecutive tries without
      // data reach idleMax.
      if (a.received > 0) {
        pause = opts.backoff;
        fruitless = 0;
      }
      if (fruitless >= opts.idleMax) {
        return fail(goSprintf("%d tries in a row without data (%d of %s bytes): %s", fruitless,
                              state.have, totalText(state.total),
                              a.error ? a.error->text : "no data"));
      }
      if (a.error) {
        line.note(goSprintf("download broke at %d of %s bytes (%s): resuming", state.have,
                            totalText(state.total), a.error->text));
      }
      if (!pauseFor(ctx, pause, stop)) return fail("context canceled");
      // Doubles for the next failure, capped at pauseMax.
      pause = std::min(pause * 2, pauseMax);
      continue;
    }
    auto sum = fileSum(fd);
    if (!sum) return sum;
    // An empty want means no digest is known and the file is accepted unchecked. The comparison
    // ignores letter case.
    if (state.want.empty() || equalFold(*sum, state.want)) return sum;
    // Mismatches are never reset, so sumMax bounds complete downloads that fail the check.
    if (++mismatches >= opts.sumMax) {
      return fail(goSprintf("SHA-256 mismatch %v times (got %s, the server has %s): giving up",
                            mismatches, *sum, state.want));
    }
    // Only the first 12 hex digits of each digest are shown.
    line.note(goSprintf("SHA-256 mismatch (got %.12s\u2026, want %.12s\u2026): downloading again",
                        *sum, state.want));
    if (auto st = startOver(fd, state); !st) return std::unexpected(st.error());
    line.restarted();
  }
}

}  // namespace morvend
