#pragma once
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "lsp/framing.hpp"

namespace morvend {

// The one writer of the server's output: answers from the reading thread
// and diagnostics from the validating one, each message framed and written
// whole, flushed at once.
class FrameWriter {
 public:
  explicit FrameWriter(std::FILE* out) : out_(out) {}

  // An editor that went away is not an error here: the server ends when its
  // input does.
  void write(std::string_view body) {
    std::string framed = frameOf(body);
    std::lock_guard lock(mu_);
    std::fwrite(framed.data(), 1, framed.size(), out_);
    std::fflush(out_);
  }

 private:
  std::mutex mu_;
  std::FILE* out_;
};

}  // namespace morvend
