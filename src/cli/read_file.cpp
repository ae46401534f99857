#include "cli/read_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace morvend {

std::unexpected<Error> osError(const char* op, const std::string& path, int code) {
  std::string why = std::strerror(code);
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return fail(std::string(op) + " " + path + ": " + why);
}

Result<std::string> readAtMost(std::FILE* f, size_t limit) {
  std::string data;
  char buf[64 * 1024];
  while (data.size() < limit) {
    size_t want = std::min(sizeof buf, limit - data.size());
    size_t n = std::fread(buf, 1, want, f);
    data.append(buf, n);
    if (n < want) {
      if (std::ferror(f)) return fail(std::string("read: ") + std::strerror(errno));
      break;
    }
  }
  return data;
}

Result<std::string> readWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return osError("open", path, errno);
  std::string data;
  char buf[64 * 1024];
  while (true) {
    size_t n = std::fread(buf, 1, sizeof buf, f.get());
    data.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return osError("read", path, errno);
      break;
    }
  }
  return data;
}

}  // namespace morvend
