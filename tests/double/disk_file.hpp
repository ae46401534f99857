#pragma once
// Large evidence files served from disk with byte ranges, for benchmarks:
// the files are never held in memory, so gigabytes cost the server nothing.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace portal_double {

class DiskFileServer {
 public:
  // Serves each path at GET target with ETag, X-Morvend-SHA256, Range and
  // If-Range. Targets /api/runs/ID/evidence/SCENARIO/NAME are also listed by
  // GET /api/runs/ID/detail. cutFirstAt >= 0: the first answer (of all files)
  // closes the connection after that many bytes.
  using Files = std::vector<std::pair<std::string, std::string>>;  // target, path
  explicit DiskFileServer(const Files& files, long long cutFirstAt = -1);
  ~DiskFileServer();
  DiskFileServer(const DiskFileServer&) = delete;
  DiskFileServer& operator=(const DiskFileServer&) = delete;

  std::string url() const;  // http://127.0.0.1:PORT

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace portal_double
