#pragma once
#include <cstdio>
#include <mutex>
#include <string_view>

namespace morvend {

// The one writer of the server's output: answers and notifications from any
// thread, each a whole line in one write, flushed at once.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}

  // `line` ends with its "\n". A host that went away is not an error here:
  // the server ends when its input does.
  void write(std::string_view line) {
    std::lock_guard lock(mu_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
  }

 private:
  std::mutex mu_;
  std::FILE* out_;
};

}  // namespace morvend
