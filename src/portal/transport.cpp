/*
 * Runs one HTTP exchange through libcurl's easy interface and turns its outcome into a response or
 * an error. httpDo makes the URL sendable, configures a handle from the HttpRequest and hands one
 * Exchange to every callback, which record the head, fill or stream the body within maxBody, pull
 * a streamed upload and watch for stalls. After the transfer, the flags those callbacks left
 * decide whether a stopped transfer still counts as an answer, and failure() words the rest.
 */
#include "portal/transport.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "portal/wire_url.hpp"

#include "cli/go_printf.hpp"

namespace morvend {

namespace {

// call_once runs the process-wide libcurl setup a single time, even when first requests start on
// several threads.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool headerNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Strips blanks at the front, and blanks plus the line's CR/LF at the back: " text/plain\r\n"
// gives "text/plain".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Everything the curl callbacks share for one exchange.
struct Exchange {
  const HttpRequest* req;
  HttpResponse resp;
  bool headDone = false;
  bool stoppedBySink = false;
  std::optional<Error> sourceError;
  // Moved by header bytes and by progress changes; the stall clock counts from here.
  std::chrono::steady_clock::time_point lastMove;
  curl_off_t lastDown = 0, lastUp = 0;
  bool stalled = false;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  x->lastMove = std::chrono::steady_clock::now();
  // Each status line starts a new head, so anything left from an earlier 1xx head is dropped.
  if (line.starts_with("HTTP/")) {
    x->resp.headers.clear();
    x->resp.reason.clear();
    auto sp = line.find(' ');
    // Three digits after the first blank: "HTTP/1.1 404 Not Found\r\n" gives 404 and reason "Not
    // Found"; "HTTP/2 200\r\n" leaves the reason empty once trimmed.
    x->resp.status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    if (sp != std::string_view::npos && line.size() > sp + 4)
      x->resp.reason = std::string(trim(line.substr(sp + 4)));
    return size * n;
  }
  std::string_view t = trim(line);
  if (t.empty()) {
    // A block of 1xx answers is followed by the real one.
    if (x->resp.status >= 200 && !x->headDone) {
      x->headDone = true;
      if (x->req->onHead) x->req->onHead(x->resp);
    }
    return size * n;
  }
  auto colon = t.find(':');
  if (colon != std::string_view::npos) {
    x->resp.headers.emplace_back(std::string(trim(t.substr(0, colon))),
                                 std::string(trim(t.substr(colon + 1))));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  size_t len = size * n;
  // With maxBody 10, 8 bytes received and a 5-byte piece, room is 2, so 2 bytes are kept and
  // truncated is set.
  size_t room = x->req->maxBody - static_cast<size_t>(x->resp.received);
  size_t take = std::min(len, room);
  std::string_view piece(data, take);
  x->resp.received += static_cast<int64_t>(take);
  if (x->req->sink) {
    // Returning 0 makes libcurl end the transfer with a write error, which httpDo accepts when
    // stoppedBySink is set.
    if (!x->req->sink(piece)) {
      x->stoppedBySink = true;
      return 0;
    }
  } else {
    x->resp.body.append(piece);
  }
  // The part up to the limit is already kept; the 0 stops the transfer the same way the sink does.
  if (take < len) {
    x->resp.truncated = true;
    return 0;
  }
  return len;
}

size_t onRead(char* buf, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  auto got = x->req->source(buf, size * n);
  // The source's own error is kept so failure() can report it instead of libcurl's generic abort
  // text.
  if (!got) {
    x->sourceError = got.error();
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* x = static_cast<Exchange*>(user);
  auto now = std::chrono::steady_clock::now();
  // A change in either counter is movement and restarts the clock; libcurl also calls here while
  // nothing moves, which is when the check below fires.
  if (dlnow != x->lastDown || ulnow != x->lastUp) {
    x->lastDown = dlnow;
    x->lastUp = ulnow;
    x->lastMove = now;
    return 0;
  }
  // A nonzero return aborts the transfer; stalled lets failure() name the stall instead of the
  // abort.
  if (now - x->lastMove > x->req->stall) {
    x->stalled = true;
    return 1;
  }
  return 0;
}

// The curl tool's reading of CURL_CA_BUNDLE, SSL_CERT_FILE and SSL_CERT_DIR:
// a bundle replaces the built-in one, a folder the built-in folder (also for
// an HTTPS proxy), and what is not named stays as libcurl has it.
void trustCa(CURL* c, const CaSources& ca) {
  if (!ca.file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.file.c_str());
  if (!ca.dir.empty()) {
    curl_easy_setopt(c, CURLOPT_CAPATH, ca.dir.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY_CAPATH, ca.dir.c_str());
  }
}

// Keeps the first letter and lowers the rest, so "POST" shows as "Post" in error texts.
std::string methodWord(std::string_view method) {
  std::string m(method);
  for (size_t i = 1; i < m.size(); ++i)
    m[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[i])));
  return m;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (headerNameEquals(k, name)) return v;
  }
  return "";
}

namespace {

// name must be lower case, as only the header's letters are lowered: "content-type" matches
// "Content-Type: text/plain" but not "Content-Type : x".
bool hasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (h.size() > name.size() && h[name.size()] == ':' &&
        std::equal(name.begin(), name.end(), h.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      return true;
    }
  }
  return false;
}

// The words for an exchange that did not end well.
Error failure(const Exchange& x, CURLcode rc, const char* errbuf, const std::string& where) {
  // Checked in this order because a source error or a stall also leaves libcurl with its own, less
  // telling, abort code.
  const HttpRequest& req = *x.req;
  if (x.sourceError) return Error::plain(goSprintf("%s: %s", where, x.sourceError->text));
  if (x.stalled) {
    Error e = Error::plain(goSprintf("%s: no data for %s", where, formatDuration(req.stall)));
    e.kind = Error::Kind::stall;
    return e;
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    return Error::plain(
        goSprintf("%s: time limit of %s exceeded", where, formatDuration(req.timeout)));
  }
  std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  return Error::plain(goSprintf("%s: %s", where, detail));
}

}  // namespace

Result<HttpResponse> httpDo(const HttpRequest& req) {
  // The URL is checked and encoded before any libcurl setup, so a bad one fails without a
  // connection attempt.
  auto url = wireUrl(req.url);
  if (!url) return std::unexpected(url.error());
  globalInit();
  CURL* c = curl_easy_init();
  if (!c) return fail("cannot start an HTTP client");
  Exchange x{&req, {}, false, false, std::nullopt, std::chrono::steady_clock::now()};
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_slist* headers = nullptr;
  for (const auto& h : req.headers) headers = curl_slist_append(headers, h.c_str());

  curl_easy_setopt(c, CURLOPT_URL, url->c_str());
  // "." and ".." are words of a name here, not steps to another path.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  // Keeps libcurl from using signals for its timeouts, as needed when it runs on threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  trustCa(c, req.ca);
  // A proxy's answer to CONNECT is not the portal's answer: without this its
  // "200 Connection established" would end the head before the real one.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  // A zero or negative timeout sets nothing, leaving the exchange without a time limit.
  if (req.timeout.count() > 0) {
    curl_easy_setopt(
        c, CURLOPT_TIMEOUT_MS,
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(req.timeout).count()));
  }
  if (req.bufferSize > 0)
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(req.bufferSize));
  // The progress callback is installed only when a stall limit is set.
  if (req.stall.count() > 0) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
  }
  if (req.body) {
    // libcurl reads the body from req's string without copying it; the string lives until perform
    // returns, since req is held by reference throughout.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  } else if (req.source) {
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &x);
    if (req.sourceLength >= 0) {
      curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.sourceLength));
    }
    // An empty Expect: header removes libcurl's Expect: 100-continue, so the upload starts without
    // waiting for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
  } else if (req.method != "GET" && req.method != "HEAD") {
    // An explicit empty body (Content-Length: 0), so the server does not
    // wait for one that never comes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  // A body sent without a type of its own goes without one, rather than
  // with the form type the HTTP library would otherwise add.
  if ((req.body || req.method != "GET") && !hasHeader(req.headers, "content-type")) {
    headers = curl_slist_append(headers, "Content-Type:");
  }
  if (req.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (req.method != "GET" || req.body || req.source) {
    // A custom verb replaces the POST or PUT that POSTFIELDS and UPLOAD would imply: a PATCH with
    // a body goes out as PATCH, while a plain GET keeps libcurl's default.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);

  std::string where = goSprintf("%s \"%s\"", methodWord(req.method), *url);
  // CURLE_WRITE_ERROR is what a 0 from onBody yields; when truncation or the sink caused it, the
  // response stands.
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && (x.resp.truncated || x.stoppedBySink))) {
    return std::move(x.resp);
  }
  // With answerDespiteBreak, a completed head turns any later failure into the partial response.
  if (req.answerDespiteBreak && x.headDone) return std::move(x.resp);
  return std::unexpected(failure(x, rc, errbuf, where));
}

std::string HttpResponse::statusText() const {
  return morvend::statusText(status, reason);
}

// (504, "Gateway Time-out") gives "504 Gateway Time-out"; (404, "") gives "404 Not Found".
std::string statusText(int status, std::string_view reason) {
  if (reason.empty()) return statusLine(status);
  return goSprintf("%v %s", status, reason);
}

std::string statusLine(int status) {
  static const std::pair<int, const char*> texts[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, text] : texts) {
    if (code == status) return goSprintf("%v %s", code, text);
  }
  // A code missing from the table, such as 599, gives "599 status code 599".
  return goSprintf("%v status code %v", status, status);
}

}  // namespace morvend
