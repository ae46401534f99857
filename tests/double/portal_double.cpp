#include "double/portal_double.hpp"

#include "double/digest.hpp"

#include <atomic>
#include <condition_variable>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace portal_double {

namespace {

// Compares byte by byte after tolower, so header names match in any case; strings of different
// lengths never match. The cast to unsigned char keeps tolower defined for bytes above 127.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns the first header whose name matches, so a header sent twice yields only its first value.
std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return "";
}

// Parses without exceptions; a body that is not JSON, an empty one included, comes back as a null
// Json instead of throwing.
Json Request::json() const {
  Json v = Json::parse(body, nullptr, false);
  return v.is_discarded() ? Json() : v;
}

Response json(const Json& body, int status) {
  Response r;
  r.status = status;
  r.body = body.dump();
  return r;
}

Response text(std::string body, int status, std::string contentType) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// Keeps the JSON content type that Response has by default.
Response error(int status, std::string message) {
  return json(Json{{"error", message}}, status);
}

struct PortalDouble::Impl {
  std::unique_ptr<httplib::Server> server;
  bool tls = false;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  std::condition_variable stopping;
  // Set by the destructor under mu; sleepFor waits on it through the stopping condition.
  bool stopped = false;
  // Every request in order of arrival; streamed uploads appear here with empty bodies.
  std::vector<Request> log;
  // Exact routes: each holds answers given out in turn, the last repeating.
  std::map<std::pair<std::string, std::string>, std::deque<Handler>> routes;
  // Checked in the order added, so an earlier prefix wins over a later, longer one that also
  // matches.
  std::vector<std::tuple<std::string, std::string, Handler>> prefixes;
  // Held by shared pointer so that a handler returned by find keeps its file, and the file's fault
  // queue, even if serveFile replaces the entry in the meantime.
  std::map<std::string, std::shared_ptr<ServedFile>> files;
  std::vector<std::string> uploadPrefixes;

  // Only PUTs count as uploads; other methods under the prefix go through the normal lookup.
  bool isUpload(const Request& r) {
    std::lock_guard lock(mu);
    for (const auto& p : uploadPrefixes) {
      if (r.method == "PUT" && r.target.starts_with(p)) return true;
    }
    return false;
  }

  // Sleeps, but wakes when the server stops so that shutting down never waits.
  bool sleepFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // wait_for with a predicate returns true when stopped became true, so the result is true only
    // when the whole delay passed without shutdown.
    return !stopping.wait_for(lock, d, [&] { return stopped; });
  }

  // Runs under mu. An exact route hands out its front handler and pops it only while more remain,
  // so with answers A, B and C requests get A, B, C, C, C. The handler is called by handle after
  // the lock is released, so it may call back into the double.
  Handler find(const Request& r) {
    std::lock_guard lock(mu);
    auto it = routes.find({r.method, r.target});
    if (it != routes.end() && !it->second.empty()) {
      Handler h = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
      return h;
    }
    for (const auto& [m, prefix, h] : prefixes) {
      if (m == r.method && r.target.starts_with(prefix)) return h;
    }
    if (r.method == "GET") {
      auto f = files.find(r.target);
      if (f != files.end()) {
        auto file = f->second;
        // The lambda captures the shared pointer, not the map entry.
        return [this, file](const Request& req) { return serve(*file, req); };
      }
    }
    return nullptr;
  }

  // Takes at most one fault per request, under mu because tests may add faults at any time. A
  // fault carrying an etag changes the file's ETag for this answer and every later one. Once the
  // queue is empty, the default Fault (status 0, cutAfter -1, no range changes) gives a clean
  // answer.
  Response serve(ServedFile& file, const Request& req) {
    ServedFile::Fault fault;
    {
      std::lock_guard lock(mu);
      if (!file.faults.empty()) {
        fault = file.faults.front();
        file.faults.pop_front();
        if (!fault.etag.empty()) file.etag = fault.etag;
      }
    }
    // A status fault answers before any range or ETag handling, with a plain-text body.
    if (fault.status) return text("fault", fault.status);
    const long long total = static_cast<long long>(file.content.size());
    Response r;
    r.contentType = "application/octet-stream";
    r.headers.emplace_back("ETag", file.etag);
    r.headers.emplace_back("X-Morvend-SHA256",
                           file.sha256.empty() ? sha256Hex(file.content) : file.sha256);
    r.cutAfter = fault.cutAfter;
    r.stallAfterCut = fault.stall;
    long long from = 0;
    std::string range = req.header("Range");
    std::string ifRange = req.header("If-Range");
    // An If-Range naming another ETag means the client holds a stale copy, so the whole file goes
    // out with 200. Example: the file's ETag is "v2" and the request has Range bytes=100- with
    // If-Range "v1": the answer is 200 with all bytes.
    bool useRange =
        !range.empty() && !fault.ignoreRange && (ifRange.empty() || ifRange == file.etag);
    if (useRange && range.starts_with("bytes=")) {
      // Only the start of the range is read, because atoll stops at the dash, so bytes=100-199 is
      // answered like bytes=100-, running to the end of the file.
      from = std::atoll(range.c_str() + 6);
      if (from >= total) {
        Response bad = text("", 416);
        bad.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
        bad.headers.emplace_back("ETag", file.etag);
        return bad;
      }
      // The wrong offset replaces the requested start after the 416 check, and both Content-Range
      // and the body use it.
      if (fault.wrongOffset >= 0) from = fault.wrongOffset;
      r.status = 206;
      // Example: a 1000-byte file asked for bytes=400- gives Content-Range bytes 400-999/1000 and
      // a 600-byte body.
      r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                  std::to_string(total - 1) + "/" +
                                                  std::to_string(total));
      r.body = file.content.substr(static_cast<size_t>(from));
    } else {
      r.body = file.content;
    }
    // XOR with a nonzero mask changes the middle byte, index 300 for a 600-byte body, while the
    // ETag and digest headers still describe the intact file.
    if (fault.corrupt && !r.body.empty()) r.body[r.body.size() / 2] ^= 0x5a;
    return r;
  }

  // Called on the server's worker threads, once per request. reader is null for GET and OPTIONS,
  // whose body the library has already read into hreq.
  void handle(const httplib::Request& hreq, httplib::Response& hres,
              const httplib::ContentReader* reader) {
    // Clearing the parsed ranges keeps the library from applying Range a second time to a body
    // that serve has already sliced.
    const_cast<httplib::Request&>(hreq).ranges.clear();  // we answer ranges ourselves
    Request req;
    req.method = hreq.method;
    req.target = hreq.target;
    auto q = req.target.find('?');
    // substr with npos keeps the whole target when there is no query.
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [k, v] : hreq.headers) req.headers.emplace_back(k, v);
    req.chunked = req.header("Transfer-Encoding").find("chunked") != std::string::npos;
    // Upload PUTs are hashed straight from the reader before any body is collected, so their bytes
    // are never held in memory; receiveStreamed logs them instead of this method.
    if (reader && isUpload(req)) {
      Response r = receiveStreamed(req, *reader);
      respond(r, hres);
      return;
    }
    if (reader) {
      (*reader)([&](const char* data, size_t n) {
        req.body.append(data, n);
        return true;
      });
    } else {
      req.body = hreq.body;
    }
    {
      // Logged before the handler runs, so requests() shows the request even when its answer is
      // delayed or cut.
      std::lock_guard lock(mu);
      log.push_back(req);
    }
    Handler h = find(req);
    Response r = h ? h(req) : error(404, "no route for " + req.method + " " + req.target);
    // A delay ended early by shutdown returns without filling hres.
    if (r.delay.count() > 0 && !sleepFor(r.delay)) return;
    respond(r, hres);
  }

  // The digest is lowercase hex, 64 characters for SHA-256's 32 bytes, each byte written high
  // nibble first, so 0xa3 becomes "a3".
  Response receiveStreamed(Request req, const httplib::ContentReader& reader) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    reader([&](const char* data, size_t n) {
      EVP_DigestUpdate(ctx, data, n);
      return true;
    });
    unsigned char d[SHA256_DIGEST_LENGTH];
    EVP_DigestFinal_ex(ctx, d, nullptr);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string digest;
    for (unsigned char c : d) {
      digest += hex[c >> 4];
      digest += hex[c & 15];
    }
    {
      std::lock_guard lock(mu);
      // Logged after the whole stream is read, with an empty body, so its place in the log follows
      // the moment the upload finished.
      log.push_back(req);
    }
    return json(Json{{"sha256", digest}});
  }

  // A small, whole answer goes out with set_content. A chunked answer, a cut answer or one larger
  // than a chunk uses a provider that writes at most chunk bytes per call. Example: a 200 KB body
  // with 64 KB chunks and no cut goes out as writes of 64, 64, 64 and 8 KB.
  void respond(const Response& r, httplib::Response& hres) {
    hres.status = r.status;
    for (const auto& [k, v] : r.headers) hres.set_header(k, v);
    if (!r.chunked && r.cutAfter < 0 && r.body.size() <= r.chunk) {
      hres.set_content(r.body, r.contentType);
      return;
    }
    // Copied into a shared string because the provider runs after respond returns.
    auto body = std::make_shared<std::string>(r.body);
    long long cut = r.cutAfter;
    auto stall = r.stallAfterCut;
    size_t chunk = r.chunk;
    auto provide = [this, body, cut, stall, chunk](size_t offset, size_t length,
                                                   httplib::DataSink& sink) {
      size_t n = std::min(length, chunk);
      // Example: cut 100000 and chunk 65536. The first call writes 65536 bytes; the second would
      // reach 131072, so it writes only the 34464 bytes up to the cut and returns false, which
      // ends the connection.
      if (cut >= 0 && offset + n > static_cast<size_t>(cut)) {
        n = static_cast<size_t>(cut) > offset ? static_cast<size_t>(cut) - offset : 0;
        if (n > 0) sink.write(body->data() + offset, n);
        // The stall comes before returning false, so the client sees an open, silent connection
        // for that long; sleepFor ends it early when the double shuts down.
        if (stall.count() > 0) sleepFor(stall);
        return false;
      }
      sink.write(body->data() + offset, n);
      return true;
    };
    // Content-Length announces the full size, so a cut leaves the body shorter than declared.
    if (!r.chunked) {
      hres.set_content_provider(body->size(), r.contentType, provide);
      return;
    }
    // Chunks until the body is out, then the last (empty) chunk; a cut
    // closes the connection before it.
    hres.set_chunked_content_provider(r.contentType,
                                      [body, provide](size_t offset, httplib::DataSink& sink) {
                                        // Called once more at the end offset, where done() writes
                                        // the final empty chunk; a cut returns false before that
                                        // offset, so the final chunk is never sent.
                                        if (offset >= body->size()) {
                                          sink.done();
                                          return true;
                                        }
                                        return provide(offset, body->size() - offset, sink);
                                      });
  }
};

PortalDouble::PortalDouble() : PortalDouble(TlsFiles{}) {}

// An empty certFile means plain HTTP; otherwise the library's SSL server loads the PEM certificate
// and key.
PortalDouble::PortalDouble(const TlsFiles& tls) : impl_(std::make_unique<Impl>()) {
  if (tls.certFile.empty()) {
    impl_->server = std::make_unique<httplib::Server>();
  } else {
    impl_->server = std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str());
    impl_->tls = true;
  }
  auto& s = *impl_->server;
  auto plain = [this](const httplib::Request& q, httplib::Response& r) {
    impl_->handle(q, r, nullptr);
  };
  auto withBody = [this](const httplib::Request& q, httplib::Response& r,
                         const httplib::ContentReader& c) { impl_->handle(q, r, &c); };
  // Every path for every method reaches handle; GET and OPTIONS come without a ContentReader, the
  // other methods pass one so handle can stream or collect the body.
  s.Get(".*", plain);
  s.Options(".*", plain);
  s.Post(".*", withBody);
  s.Put(".*", withBody);
  s.Patch(".*", withBody);
  s.Delete(".*", withBody);
  s.set_keep_alive_max_count(1000);
  s.set_read_timeout(300, 0);
  s.set_write_timeout(300, 0);
  // The port is bound before the listener thread starts, so url() and port() are valid as soon as
  // the constructor returns.
  impl_->port = s.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // stop() does nothing before the server runs, and the listener would then
  // never end: a test that sends nothing hung in the destructor.
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopped is set and waiters are woken before server->stop(), so a handler sleeping in a delay or
// a stall returns and the worker threads can finish; then the listener thread is joined.
PortalDouble::~PortalDouble() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopped = true;
  }
  impl_->stopping.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string PortalDouble::url() const {
  return (impl_->tls ? "https" : "http") + std::string("://127.0.0.1:") +
         std::to_string(impl_->port);
}
int PortalDouble::port() const {
  return impl_->port;
}

// The Response is copied into the lambda, so every request this handler answers gets the same
// answer.
void PortalDouble::on(const std::string& method, const std::string& target, Response r) {
  on(method, target, [r](const Request&) { return r; });
}

// Each call appends to the route's queue instead of replacing it.
void PortalDouble::on(const std::string& method, const std::string& target, Handler h) {
  std::lock_guard lock(impl_->mu);
  impl_->routes[{method, target}].push_back(std::move(h));
}

void PortalDouble::onPrefix(const std::string& method, const std::string& prefix, Handler h) {
  std::lock_guard lock(impl_->mu);
  impl_->prefixes.emplace_back(method, prefix, std::move(h));
}

// Replaces any file already at the target; a handler already handed out keeps the old one.
void PortalDouble::serveFile(const std::string& target, ServedFile file) {
  std::lock_guard lock(impl_->mu);
  impl_->files[target] = std::make_shared<ServedFile>(std::move(file));
}

void PortalDouble::receiveUploads(const std::string& prefix) {
  std::lock_guard lock(impl_->mu);
  impl_->uploadPrefixes.push_back(prefix);
}

// Returns a copy, so the caller can read it while requests keep arriving.
std::vector<Request> PortalDouble::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

// Filters that copy, so mu is not held while matching; the prefix is matched against the target
// including its query.
std::vector<Request> PortalDouble::requests(const std::string& method,
                                            const std::string& prefix) const {
  std::vector<Request> out;
  for (auto& r : requests()) {
    if (r.method == method && r.target.starts_with(prefix)) out.push_back(r);
  }
  return out;
}

void PortalDouble::clearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

}  // namespace portal_double
