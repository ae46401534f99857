#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace morvend {

// Lines of a file descriptor as an agent host writes them: "\n" ends a line,
// a "\r" before it is dropped, and a last line without "\n" still counts.
// Reads whatever the pipe has (never waits for more than one line), so an
// answer can go out before the host writes the next request.
class LineReader {
 public:
  // A line of maxLine bytes or more (its "\n" not counted) ends the input, as
  // the end of the file does: nothing after it can be framed reliably.
  static constexpr size_t maxLine = size_t{16} * 1024 * 1024;

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, or none at the end of input, on a read error or after an
  // overlong line.
  std::optional<std::string> next();

 private:
  bool fill();  // false at the end of input or on an error

  int fd_;
  std::string buf_;
  size_t start_ = 0;    // first byte of buf_ not yet handed out
  size_t scanned_ = 0;  // bytes from start_ already known to hold no "\n"
  bool done_ = false;
};

}  // namespace morvend
