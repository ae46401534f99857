#include "cli/fd.hpp"

#include <unistd.h>

#include <cerrno>

#include "cli/sys_error.hpp"

namespace morvend {

void Fd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

Status Fd::close(std::string_view path) {
  int fd = release();
  // Linux frees the descriptor even when close fails, EINTR included: it is
  // never closed twice.
  if (fd >= 0 && ::close(fd) != 0) return fail(fileError("close", path, errno));
  return {};
}

}  // namespace morvend
