/*
 * Reads files into strings through a stdio stream opened close-on-exec, in chunks of up to 64 KiB.
 * readWholeFile reads with no cap; readFileUpTo refuses a regular file whose stated size is over
 * the limit, then reads one byte past it, so an unsized stream that overruns is caught too.
 */
#include "cli/read_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include "cli/go_printf.hpp"
#include "cli/sys_error.hpp"

namespace morvend {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr openToRead(const std::string& path) {
  return FilePtr(std::fopen(path.c_str(), "rbe"), std::fclose);
}

// 64 MiB, 64 KiB, or the bytes when neither divides them.
std::string sizeText(size_t bytes) {
  // 2048 gives 2 KiB; 1536 divides by neither and gives 1536 bytes.
  if (bytes >= (1 << 20) && bytes % (1 << 20) == 0) return goSprintf("%d MiB", bytes >> 20);
  if (bytes >= (1 << 10) && bytes % (1 << 10) == 0) return goSprintf("%d KiB", bytes >> 10);
  return goSprintf("%d bytes", bytes);
}

}  // namespace

Result<std::string> readAtMost(std::FILE* f, size_t limit, std::string_view name) {
  std::string data;
  char buf[64 * 1024];
  while (data.size() < limit) {
    size_t want = std::min(sizeof buf, limit - data.size());
    size_t n = std::fread(buf, 1, want, f);
    data.append(buf, n);
    // A full chunk means more may follow; a short one is end of file unless the error flag is set,
    // and an interrupted read clears that flag and tries again.
    if (n == want) continue;
    if (!std::ferror(f)) break;
    if (errno == EINTR) {
      std::clearerr(f);
      continue;
    }
    return fail(name.empty() ? "read: " + errnoText(errno) : fileError("read", name, errno));
  }
  return data;
}

Result<std::string> readWholeFile(const std::string& path) {
  FilePtr f = openToRead(path);
  if (!f) return fail(fileError("open", path, errno));
  return readAtMost(f.get(), std::numeric_limits<size_t>::max(), path);
}

Result<std::string> readFileUpTo(const std::string& path, size_t limit, std::string_view what) {
  auto tooLarge = [&] {
    return fail(goSprintf("read %s: over %s, too large for %s", path, sizeText(limit), what));
  };
  FilePtr f = openToRead(path);
  if (!f) return fail(fileError("open", path, errno));
  // A plain file says its size: one too large is refused unread. Devices
  // and pipes are read up to just past the limit.
  struct stat st {};
  // When fstat fails or the file is not regular, the size check is skipped and the read below
  // decides.
  if (fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uintmax_t>(st.st_size) > limit) {
    return tooLarge();
  }
  // Asking for limit + 1 bytes tells a file of exactly the limit, which passes, from one just over
  // it, which is refused.
  auto data = readAtMost(f.get(), limit + 1, path);
  if (data && data->size() > limit) return tooLarge();
  return data;
}

}  // namespace morvend
