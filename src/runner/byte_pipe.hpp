#pragma once
// An in-memory pipe between two threads with no buffer of its own: a write
// waits until the reader has taken every byte, so what is in flight is the
// writer's own block. Either side may close with an error, which the other
// side sees on its next call.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

class BytePipe {
 public:
  // Blocks until all bytes are read; an error once the reader closed.
  Status write(std::string_view bytes);
  // The writer is done: EOF for the reader, or the error it gets.
  void closeWrite(Status result = {});
  // Up to n bytes; 0 at the end; the writer's error when it closed with one.
  Result<size_t> read(char* buf, size_t n);
  // The reader stops: pending and later writes fail with the error.
  void closeRead(Error why);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string_view pending_;
  bool writeClosed_ = false;
  std::optional<Error> writeError_;
  std::optional<Error> readClosed_;
};

}  // namespace morvend
