// One attempt of the resumable download: the request, what each status means
// for the local file, and the body written straight to it.
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "cli/context.hpp"
#include "cli/go_printf.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/answer_excerpt.hpp"
#include "portal/client.hpp"
#include "portal/download.hpp"
#include "portal/request.hpp"

namespace morvend {

namespace {

// Pieces of the body as curl hands them over, and the size of each write.
constexpr size_t chunkSize = 262144;

// Only a whole decimal parses: "12a" and "" give none. from_chars takes a leading minus but no
// plus, so "-5" reads and "+5" does not.
std::optional<int64_t> decimal(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// The seek comes first because the file position, not the length, decides where the next write
// lands. Without it, bytes after a restart would go past the truncated end.
Status emptyFile(int fd) {
  if (lseek(fd, 0, SEEK_SET) < 0 || ftruncate(fd, 0) != 0) {
    return fail("emptying the local file: " + errnoText(errno));
  }
  return {};
}

// A write may take fewer bytes than asked, so the rest is written again. A call cut by a signal
// (EINTR) is retried rather than failed.
Status writeAll(int fd, std::string_view piece) {
  while (!piece.empty()) {
    ssize_t n = ::write(fd, piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write: " + errnoText(errno));
    }
    piece.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// What the head of the answer told the attempt to do with its body.
enum class BodyUse { write, collect, drop };

}  // namespace

// Identity encoding keeps the bytes on the wire equal to the bytes of the file. This keeps Range
// offsets, Content-Length and Content-Range sizes in the same units as state.have.
HttpRequest dlRequest(Context& ctx, const std::string& url, const std::string& token) {
  HttpRequest req = newRequest(ctx, url, token, "GET", "", ClientHeader::send);
  req.headers.emplace_back("Accept-Encoding: identity");
  return req;
}

Error errPermanent(std::string message) {
  return Error{std::move(message), 0, Error::Kind::permanent};
}

Error errRestart() {
  return Error{"restart from the beginning", 0, Error::Kind::restart};
}

std::optional<ContentRange> contentRange(std::string_view h) {
  if (!h.starts_with("bytes ")) return std::nullopt;
  h.remove_prefix(6);
  auto slash = h.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto size = decimal(h.substr(slash + 1));
  if (!size) return std::nullopt;
  std::string_view range = h.substr(0, slash);
  if (range == "*") return ContentRange{0, *size};
  auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto start = decimal(range.substr(0, dash));
  if (!start) return std::nullopt;
  return ContentRange{*start, *size};
}

dlAttempt dlOnce(Context& ctx, const std::string& url, const std::string& token, int fd,
                 dlState& state, Duration stall, std::stop_token stop,
                 const dlProgressHooks& hooks) {
  dlAttempt a;
  HttpRequest req = dlRequest(ctx, url, token);
  if (state.have > 0) {
    // The If-Range carrying the kept ETag lets the server answer 200 with the whole file instead
    // of 206 when the version has changed. The 200 branch below handles that case.
    req.headers.push_back(goSprintf("Range: bytes=%d-", state.have));
    if (!state.etag.empty()) req.headers.push_back("If-Range: " + state.etag);
  }
  req.stall = stall;
  req.bufferSize = chunkSize;

  BodyUse use = BodyUse::drop;
  std::optional<Error> verdict;  // the attempt's outcome decided by the head alone
  AnswerExcerpt refusal;
  int headStatus = 0;    // 0 until the head arrived
  std::string headText;  // "404 Not Found", as the portal sent it
  bool stopped = false;

  // Every status picks the body's use or sets a verdict before any byte arrives. A verdict, or a
  // use other than write, makes the sink refuse the body.
  req.onHead = [&](const HttpResponse& h) {
    headStatus = h.status;
    headText = h.statusText();
    const int status = h.status;
    if (status == 200) {
      // A 200 after a partial file means the range was not honoured. The file is emptied and the
      // count set to zero before any byte is written, so old and new bytes never mix.
      if (state.have > 0) {
        if (auto st = emptyFile(fd); !st) {
          verdict = st.error();
          return;
        }
        state.have = 0;
        if (hooks.restarted) hooks.restarted(state);
      }
      // Without a Content-Length, total stays -1 and the length check after the transfer is
      // skipped.
      auto len = decimal(h.header("Content-Length"));
      state.total = len ? *len : -1;
    } else if (status == 206) {
      auto cr = contentRange(h.header("Content-Range"));
      std::string tag = h.header("ETag");
      // The piece must continue exactly at have: with have 500, "bytes 500-999/1000" is taken with
      // total 1000, while "bytes 0-999/1000" restarts. A different ETag, when both sides have one,
      // means another version.
      if (!cr || cr->start != state.have ||
          (!state.etag.empty() && !tag.empty() && tag != state.etag)) {
        verdict = errRestart();
        return;
      }
      state.total = cr->size;
    } else if (status == 416) {
      auto cr = contentRange(h.header("Content-Range"));
      // A 416 whose size equals have means nothing is left to fetch. Any other 416 starts over.
      if (!cr || cr->size != state.have) verdict = errRestart();
      // Otherwise the file is already whole: done without a body.
      return;
    } else if (status == 400 || status == 401 || status == 403 || status == 404) {
      // These refusals keep their body so the portal's message can join the error. The error is
      // permanent, so there is no retry.
      use = BodyUse::collect;
      return;
    } else {
      verdict = fail(headText).error();
      return;
    }
    // Only 200 and 206 reach this point, so only an answer whose body is written updates the ETag
    // and the expected digest.
    if (std::string tag = h.header("ETag"); !tag.empty()) state.etag = tag;
    if (std::string sum = h.header("X-Morvend-SHA256"); !sum.empty()) state.want = sum;
    use = BodyUse::write;
  };

  std::optional<Error> writeError;
  req.sink = [&](std::string_view piece) {
    // The stop request is checked first, so a cancel wins over any other outcome. Returning false
    // cuts the transfer.
    if (stop.stop_requested()) {
      stopped = true;
      return false;
    }
    if (verdict) return false;
    if (use == BodyUse::collect) {
      return refusal.add(piece);
    }
    // A dropped body ends the transfer at its first piece. An empty piece under write is accepted
    // without touching the file.
    if (use != BodyUse::write || piece.empty()) return use == BodyUse::write;
    if (auto st = writeAll(fd, piece); !st) {
      writeError = errPermanent(st.error().text);
      return false;
    }
    // have grows only after the whole piece is on disk, so after a failure it still equals the
    // file's length and the next Range starts right.
    state.have += static_cast<int64_t>(piece.size());
    a.received += static_cast<int64_t>(piece.size());
    if (hooks.advanced) hooks.advanced(static_cast<int64_t>(piece.size()));
    return true;
  };

  auto resp = httpDo(req);
  // The order decides which cause is reported when several apply. A failed write outranks a
  // cancel, the head's verdict and a refusal. A 416 completes before any transport error is looked
  // at.
  if (writeError) {
    a.error = writeError;
    return a;
  }
  if (stopped || stop.stop_requested()) {
    a.error = fail("context canceled").error();
    return a;
  }
  if (verdict) {
    a.error = verdict;
    return a;
  }
  if (use == BodyUse::collect) {
    a.error = errPermanent(goSprintf("%s: %s", headText, trimSpace(refusal.text())));
    return a;
  }
  if (headStatus == 416) {
    a.done = true;
    return a;
  }
  if (!resp) {
    // A stall keeps its own words: they say what happened without the URL.
    a.error = resp.error().kind == Error::Kind::stall
                  ? fail(goSprintf("no data for %s", formatDuration(stall))).error()
                  : resp.error();
    return a;
  }
  // With total 1000, have 1200 starts over, and have 800 reports "stream ended at 800 of 1000
  // bytes" for the caller to resume.
  if (state.total >= 0 && state.have != state.total) {
    if (state.have > state.total) {
      a.error = errRestart();
    } else {
      a.error = fail(goSprintf("stream ended at %d of %v bytes", state.have, state.total)).error();
    }
    return a;
  }
  a.done = true;
  return a;
}

}  // namespace morvend
