#pragma once
// A stand-in for the portal and the runner API: a real HTTP server on
// 127.0.0.1 at a random port. Tests script its answers and read back every
// request it received.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace portal_double {

using Json = nlohmann::ordered_json;

struct Request {
  std::string method;
  std::string target;  // path with its query, as sent
  std::string path;    // without the query
  std::string query;   // without the "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the whole body, chunked uploads joined
  bool chunked = false;

  std::string header(std::string_view name) const;  // any case; empty when absent
  Json json() const;                                // the body parsed; null when not JSON
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Behaviours for the transfer itself:
  std::chrono::milliseconds delay{0};          // wait this long before answering at all
  long long cutAfter = -1;                     // close the connection after this many body bytes
  std::chrono::milliseconds stallAfterCut{0};  // with cutAfter: stall this long instead of closing
  size_t chunk = 64 * 1024;                    // body written in pieces of this size
  bool chunked = false;  // no Content-Length: chunked transfer (cutAfter then ends it unfinished)
};

Response json(const Json& body, int status = 200);
Response text(std::string body, int status = 200, std::string contentType = "text/plain");
Response error(int status, std::string message);  // {"error": message}

using Handler = std::function<Response(const Request&)>;

// A file served with byte ranges: Range and If-Range against the ETag, 200,
// 206 or 416 with Content-Range, and X-Morvend-SHA256 with its digest.
struct ServedFile {
  std::string content;
  std::string etag = "\"v1\"";
  std::string sha256;  // empty: the real digest of content
  // Applied to the requests in turn (the first request gets faults[0]); once
  // they run out, requests are served cleanly.
  struct Fault {
    int status = 0;                      // answer this status instead (body: a short text)
    long long cutAfter = -1;             // close after this many body bytes
    std::chrono::milliseconds stall{0};  // with cutAfter: stall this long then close
    bool ignoreRange = false;            // answer 200 with the whole file despite Range
    std::string etag;                    // serve under this ETag from now on
    long long wrongOffset = -1;          // answer 206 starting here instead
    bool corrupt = false;                // one byte of this answer's body arrives changed
  };
  std::deque<Fault> faults;
};

// A certificate and its key (PEM files) for a double that speaks HTTPS.
struct TlsFiles {
  std::string certFile, keyFile;
};

class PortalDouble {
 public:
  PortalDouble();
  explicit PortalDouble(const TlsFiles& tls);  // HTTPS with that certificate
  ~PortalDouble();
  PortalDouble(const PortalDouble&) = delete;
  PortalDouble& operator=(const PortalDouble&) = delete;

  std::string url() const;  // http://127.0.0.1:PORT (https:// with TLS)
  int port() const;

  // Answers for one method and target (path with query, matched exactly).
  // Several answers for the same route are given out in turn; the last repeats.
  void on(const std::string& method, const std::string& target, Response r);
  void on(const std::string& method, const std::string& target, Handler h);
  // Every target that starts with the prefix (checked after exact routes).
  void onPrefix(const std::string& method, const std::string& prefix, Handler h);
  // A file with byte ranges at GET target.
  void serveFile(const std::string& target, ServedFile file);

  // PUTs under the prefix are read as a stream into a SHA-256 and answered
  // {"sha256": digest}; the body is not kept (logged empty), so uploads of any
  // size cost the double no memory. Checked before exact routes.
  void receiveUploads(const std::string& prefix);

  std::vector<Request> requests() const;  // every request, in order of arrival
  // Requests of one method whose target starts with the prefix.
  std::vector<Request> requests(const std::string& method, const std::string& prefix) const;
  void clearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace portal_double
