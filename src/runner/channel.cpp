/*
 * Builds and sends requests to the runner API from the MORVEND_API and MORVEND_TOKEN environment
 * variables. runnerRequest assembles the address, the trimmed token and a time limit. runAPI (JSON
 * bodies) and runAPIRaw (bytes or a stream) each check the environment first, pick a limit from
 * the path, and turn a non-2xx answer into an error. FileBody streams a file as a raw body. Its
 * byte counter is shared with the source it hands out, so sent() can report progress while the
 * transport holds that source.
 */
#include "runner/channel.hpp"
#include "cli/context.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "cli/go_printf.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/request.hpp"
#include "portal/token.hpp"

namespace morvend {

const std::string_view runnerEnvError =
    "MORVEND_API and MORVEND_TOKEN are not set (runner commands work inside a run)";
const std::string_view runnerEnvErrorShort = "MORVEND_API and MORVEND_TOKEN are not set";

std::string runnerBase(Context& ctx) {
  std::string base = ctx.env.get("MORVEND_API");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

Result<std::string> runnerToken(Context& ctx) {
  // Trimmed here and in insideRun alike, so a token of only white space counts as unset there and
  // never reaches this check.
  std::string token(trimSpace(ctx.env.get("MORVEND_TOKEN")));
  if (!tokenFits(token)) {
    return fail(
        "MORVEND_TOKEN: the token holds a control character; it must hold the run's token alone");
  }
  return token;
}

bool insideRun(Context& ctx) {
  return !ctx.env.get("MORVEND_API").empty() && !trimSpace(ctx.env.get("MORVEND_TOKEN")).empty();
}

Result<HttpRequest> runnerRequest(Context& ctx, std::string_view method, std::string_view path,
                                  Duration limit) {
  auto token = runnerToken(ctx);
  if (!token) return std::unexpected(token.error());
  // The runner API takes no client header.
  HttpRequest req = newRequest(ctx, runnerBase(ctx), *token, method, path, ClientHeader::omit);
  req.timeout = limit;
  return req;
}

std::string scenarioName(Context& ctx) {
  return ctx.env.get("SCENARIO");
}

std::string recordAs(Context& ctx) {
  std::string as = ctx.env.get("MORVEND_RECORD_AS");
  return as.empty() ? scenarioName(ctx) : as;
}

Duration runAPITimeout(std::string_view path) {
  // VM start calls get 420 s. "/start" may stand anywhere after the prefix, e.g.
  // "/run/vm/x/start".
  if (path.starts_with("/run/vm/") && path.find("/start") != std::string_view::npos) {
    return std::chrono::seconds(420);
  }
  return std::chrono::seconds(60);
}

Duration runAPIRawTimeout(std::string_view path) {
  // Checked in this order, so a path holding both a wait and "/usb-image" gets 1860 s. Every other
  // path gets 300 s.
  if (path.find("/wait?") != std::string_view::npos ||
      path.find("&wait=") != std::string_view::npos) {
    return std::chrono::seconds(1860);
  }
  if (path.find("/usb-image") != std::string_view::npos) return std::chrono::seconds(2100);
  return std::chrono::seconds(300);
}

Result<std::string> runAPI(Context& ctx, std::string_view method, std::string_view path,
                           const std::optional<Json>& body) {
  if (!insideRun(ctx)) return fail(std::string(runnerEnvError));
  auto req = runnerRequest(ctx, method, path, runAPITimeout(path));
  if (!req) return std::unexpected(req.error());
  req->headers.emplace_back("Content-Type: application/json");
  // Keys are sorted before writing. A missing body sends no body at all.
  if (body) req->body = writeJson(sortKeys(*body));
  auto resp = httpDo(*req);
  if (!resp) return std::unexpected(resp.error());
  if (!succeeded(*resp)) return std::unexpected(runnerError(*resp, method, path));
  return std::move(resp->body);
}

Result<std::string> runAPIRaw(Context& ctx, std::string_view method, std::string_view path,
                              RawBody body) {
  // Same check as runAPI, but with the short error text.
  if (!insideRun(ctx)) return fail(std::string(runnerEnvErrorShort));
  // A raw request names no type; the transport adds none of its own.
  auto req = runnerRequest(ctx, method, path, runAPIRawTimeout(path));
  if (!req) return std::unexpected(req.error());
  // A source takes precedence over bytes. Empty bytes and no source send no body.
  if (body.source) {
    req->source = std::move(body.source);
    req->sourceLength = body.length;
  } else if (!body.bytes.empty()) {
    req->body = std::move(body.bytes);
  }
  auto resp = httpDo(*req);
  if (!resp) return std::unexpected(resp.error());
  if (!succeeded(*resp)) return std::unexpected(runnerRawError(*resp));
  return std::move(resp->body);
}

std::string answerAction(std::string_view body) {
  struct Answer {
    std::string action;
    static constexpr auto fields() { return std::tuple{field("action", &Answer::action)}; }
  } answer;
  // Text that is not JSON gives the empty string, not an error.
  if (!decodeJsonText(body, answer)) return "";
  return answer.action;
}

Result<FileBody> FileBody::open(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // errno is read right after the failing call, before anything else can change it.
  if (!fd.isOpen()) return fail(fileError("open", path, errno));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return fail(fileError("stat", path, errno));
  // A directory is refused up front with EISDIR. A regular file keeps its size; anything else gets
  // -1 and is sent chunked.
  if (S_ISDIR(st.st_mode)) return fail(fileError("read", path, EISDIR));
  return FileBody(std::move(fd), S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1, path);
}

RawBody FileBody::body() {
  RawBody b;
  b.length = size_;
  *sent_ = 0;
  // A length promised in the request's head: a file that shrinks while it is
  // sent aborts the request rather than sending a short body.
  b.source = [fd = fd_.get(), size = size_, sent = sent_, path = path_](
                 char* buf, size_t n) -> Result<size_t> {
    size_t want = n;
    if (size >= 0) {
      // With a known size, sending stops at that size even if the file has grown since.
      if (*sent >= size) return size_t{0};
      // The read is capped at what remains: n=64, size 100, sent 80 gives want 20.
      want = std::min(n, static_cast<size_t>(size - *sent));
    }
    ssize_t got;
    do {
      got = ::read(fd, buf, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(fileError("read", path, errno));
    // With a known size, end of file before size bytes is an error. With an unknown size, 0 is the
    // normal end.
    if (got == 0 && size >= 0) {
      return fail(goSprintf("read %s: the file shrank while it was sent", path));
    }
    *sent += got;
    return static_cast<size_t>(got);
  };
  return b;
}

}  // namespace morvend
