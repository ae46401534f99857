#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/context.hpp"
#include "cli/duration.hpp"
#include "cli/error.hpp"
#include "portal/tls_env.hpp"

namespace morvend {

struct HttpResponse {
  int status = 0;
  std::string reason;  // the reason phrase of the status line as sent; empty in HTTP/2
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;        // the answer, unless the request had a sink
  int64_t received = 0;    // body bytes received (also with a sink)
  bool truncated = false;  // reading stopped at maxBody

  // The first header of that name, any case; empty when absent.
  std::string header(std::string_view name) const;

  // "504 Gateway Time-out": the code and the phrase the server sent, or the
  // standard phrase where it sent none.
  std::string statusText() const;
};

// A streamed request body: fills buf with up to n bytes and returns how many;
// 0 ends the body. An error aborts the request with that error.
using BodySource = std::function<Result<size_t>(char* buf, size_t n)>;

struct HttpRequest {
  // A request is made in an environment and takes from it how it connects:
  // the certificate authorities to trust and the proxy for its URL, both as
  // the curl tool reads them. There is no request without them, so no kind
  // of request can go out without the settings the user gave.
  HttpRequest(const Environment& env, std::string verb, std::string address);

  const std::string method;
  const std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;   // a whole body
  BodySource source;                 // or a streamed one
  int64_t sourceLength = -1;         // its length; -1 sends it chunked
  // Streamed answer: gets each piece of the body; false stops the transfer.
  std::function<bool(std::string_view)> sink;
  // Called once the final status and headers are in, before the body.
  std::function<void(const HttpResponse&)> onHead;
  size_t maxBody = SIZE_MAX;         // stop reading past this many bytes, keep what was read
  Duration timeout{0};               // whole exchange; 0: none
  Duration stall{0};                 // no byte moving for this long (headers included); 0: none
                                     // (that error has kind stall)
  size_t bufferSize = 0;             // largest piece handed to the sink; 0: curl's default
  CaSources ca;                      // whom to trust, beyond or instead of libcurl's own
  std::optional<std::string> proxy;  // the proxy's address; none: a direct connection
};

// One HTTP exchange. Any status is a response; a transport failure (no
// connection, TLS, a time limit, a stall, an aborted body) is an error, and
// its text names the method and the URL. So is a 2xx answer whose body
// breaks off before its end, whatever broke it ("answer cut at 5 of 12
// bytes"): half an answer is never passed on as a whole one. An answer of
// another status whose body breaks off still gives the response, with the
// bytes read before: its status is what the caller acts on. A body stopped
// on purpose (by the sink, or at maxBody) is no break. The URL goes out as
// wireUrl makes it, its path never folded; one that cannot be sent, or a
// header that would break its line, fails before anything is sent.
Result<HttpResponse> httpDo(const HttpRequest& request);

// "404 Not Found": the code with the standard reason phrase.
std::string statusLine(int status);

// The status as an error text shows it: the code and the reason phrase the
// server sent, or the standard phrase where it sent none (HTTP/2 sends none).
std::string statusText(int status, std::string_view reason);

}  // namespace morvend
