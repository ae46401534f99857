#pragma once
#include <string_view>
#include <utility>

#include "cli/error.hpp"

namespace morvend {

// An open file descriptor, closed when it goes; -1 holds nothing.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const noexcept { return fd_; }
  bool isOpen() const noexcept { return fd_ >= 0; }
  // Hands the descriptor over; this holds nothing after.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes what it holds, errors unseen, and takes fd.
  void reset(int fd = -1) noexcept;
  // Closes now where a failure matters (the last write of a file may fail
  // only here): "close path: why". Closed afterwards either way.
  Status close(std::string_view path);

 private:
  int fd_ = -1;
};

}  // namespace morvend
