#include "cli/read_file.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "cli/sys_error.hpp"

namespace morvend {

Result<std::string> readAtMost(std::FILE* f, size_t limit) {
  std::string data;
  char buf[64 * 1024];
  while (data.size() < limit) {
    size_t want = std::min(sizeof buf, limit - data.size());
    size_t n = std::fread(buf, 1, want, f);
    data.append(buf, n);
    if (n < want) {
      if (std::ferror(f)) return fail("read: " + errnoText(errno));
      break;
    }
  }
  return data;
}

Result<std::string> readWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return fail(fileError("open", path, errno));
  std::string data;
  char buf[64 * 1024];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, f.get());
    data.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return fail(fileError("read", path, errno));
      break;
    }
  }
  return data;
}

}  // namespace morvend
