#pragma once
// One large evidence file served from disk with byte ranges, for benchmarks:
// the file is never held in memory, so gigabytes cost the server nothing.
#include <memory>
#include <string>

namespace portal_double {

class DiskFileServer {
 public:
  // Serves path at GET target with ETag, X-Morvend-SHA256, Range and If-Range.
  // cutFirstAt >= 0: the first answer closes the connection after that many bytes.
  DiskFileServer(std::string target, std::string path, long long cutFirstAt = -1);
  ~DiskFileServer();
  DiskFileServer(const DiskFileServer&) = delete;
  DiskFileServer& operator=(const DiskFileServer&) = delete;

  std::string url() const;  // http://127.0.0.1:PORT

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace portal_double
