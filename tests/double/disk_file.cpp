/*
 * Serves real files from disk over HTTP on a loopback port for tests, each under its own target.
 * The constructor opens and hashes every file and registers a handler that honours an open-ended
 * byte range and If-Range against the file's ETag. It builds a detail answer per run from targets
 * shaped like evidence paths, then binds and listens on its own thread. A cut offset, if set,
 * stops the first answered transfer early, so clients can be tested against a dropped download.
 */
#include "double/disk_file.hpp"
#include "double/digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <httplib.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

namespace portal_double {

namespace {

// Each chunk read is at most 256 KiB, whatever length httplib asks for.
constexpr size_t piece = 262144;

// pread at explicit offsets leaves the descriptor's position alone; the loop stops at end of file
// or on an error.
std::string fileSha256(int fd) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 20);
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n <= 0) break;
    EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
    at += n;
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, d, &len);
  EVP_MD_CTX_free(ctx);
  return hexBytes(d, len);
}

}  // namespace

struct DiskFile {
  int fd = -1;
  long long size = 0;
  std::string sha, etag = "\"disk-v1\"";
};

struct DiskFileServer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::vector<std::unique_ptr<DiskFile>> files;
  // -1 means no cut; otherwise it is the body length after which the first transfer stops.
  std::atomic<long long> cutFirstAt{-1};
  std::map<std::string, nlohmann::json> details;  // run id -> detail answer

  void serve(const std::string& target, DiskFile* x);
};

DiskFileServer::DiskFileServer(const Files& files, long long cutFirstAt)
    : impl_(std::make_unique<Impl>()) {
  impl_->cutFirstAt = cutFirstAt;
  static const std::regex evidence("^/api/runs/([^/]+)/evidence/([^/]+)/([^/]+)$");
  for (const auto& [target, path] : files) {
    auto f = std::make_unique<DiskFile>();
    f->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat st {};
    fstat(f->fd, &st);
    f->size = st.st_size;
    f->sha = fileSha256(f->fd);
    impl_->serve(target, f.get());
    std::smatch m;
    // For example, /api/runs/7/evidence/boot/serial.log adds scenario boot, name serial.log and
    // the file's size to run 7's detail.
    if (std::regex_match(target, m, evidence)) {
      impl_->details[m[1]]["evidence"].push_back(
          {{"scenario", m[2]}, {"name", m[3]}, {"size", f->size}});
    }
    impl_->files.push_back(std::move(f));
  }
  for (const auto& [id, detail] : impl_->details) {
    std::string body = detail.dump();
    impl_->server.Get("/api/runs/" + id + "/detail",
                      [body](const httplib::Request&, httplib::Response& res) {
                        res.set_content(body, "application/json");
                      });
  }
  // Binding before the thread starts means the port, and so url(), is known once the constructor
  // returns.
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  Impl* self = impl_.get();
  impl_->thread = std::thread([self] { self->server.listen_after_bind(); });
}

void DiskFileServer::Impl::serve(const std::string& target, DiskFile* x) {
  std::atomic<long long>* firstCut = &cutFirstAt;
  server.Get(target, [x, firstCut](const httplib::Request& req, httplib::Response& res) {
    const_cast<httplib::Request&>(req).ranges.clear();  // ranges are answered here
    long long from = 0;
    std::string range = req.get_header_value("Range");
    std::string ifRange = req.get_header_value("If-Range");
    res.set_header("ETag", x->etag);
    res.set_header("X-Morvend-SHA256", x->sha);
    // Only the start of the range is read: bytes=100-199 on a 1000-byte file gives 206 with bytes
    // 100-999/1000. A mismatched If-Range sends the whole file with 200.
    if (range.starts_with("bytes=") && (ifRange.empty() || ifRange == x->etag)) {
      from = std::atoll(range.c_str() + 6);
      if (from >= x->size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(x->size));
        return;
      }
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(x->size - 1) + "/" +
                                          std::to_string(x->size));
    }
    // exchange hands the cut to one request only and resets it, so later downloads are whole.
    long long cut = firstCut->exchange(-1);
    res.set_content_provider(static_cast<size_t>(x->size - from), "application/octet-stream",
                             [x, from, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                               // offset counts from the start of this body, not of the file, so
                               // the cut is a body length.
                               if (cut >= 0 && static_cast<long long>(offset) >= cut) return false;
                               std::vector<char> buf(std::min(length, piece));
                               ssize_t n = pread(x->fd, buf.data(), buf.size(),
                                                 from + static_cast<off_t>(offset));
                               if (n <= 0) return false;
                               size_t take = static_cast<size_t>(n);
                               // Trims the last chunk so exactly cut bytes go out: with cut
                               // 100000, the first 262144-byte read sends only 100000.
                               if (cut >= 0)
                                 take = std::min(take, static_cast<size_t>(cut) - offset);
                               return sink.write(buf.data(), take);
                             });
  });
}

// Stops and joins the server before closing the descriptors, so no handler reads a closed file.
DiskFileServer::~DiskFileServer() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  for (const auto& f : impl_->files) close(f->fd);
}

std::string DiskFileServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

}  // namespace portal_double
