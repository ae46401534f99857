#pragma once
// The base protocol's framing: a header of "Name: value" lines, each ended
// by "\r\n", an empty line, then exactly Content-Length bytes of JSON.
#include <cstddef>
#include <string>
#include <string_view>

namespace morvend {

struct Frame {
  enum class Kind {
    message,   // body holds one message
    oversize,  // a well-framed message larger than the limit, skipped unread
    broken,    // the header cannot be read: nothing after it can be framed
    end,       // the input ended between messages
  };
  Kind kind = Kind::end;
  std::string body;   // the message
  std::string error;  // why, for oversize and broken
};

class FrameReader {
 public:
  // Many times the largest project file (32 MiB) even with every byte of it
  // escaped in JSON; a bigger message is skipped in pieces, never held.
  static constexpr size_t maxBody = size_t{96} << 20;
  // A header is a few dozen bytes; a longer one is not a header.
  static constexpr size_t maxHeader = size_t{8} << 10;

  explicit FrameReader(int fd) : fd_(fd) {}

  Frame next();

 private:
  bool fill();  // false at the end of input or on a read error
  Frame header(size_t& length);
  bool skip(size_t n);

  int fd_;
  std::string buf_;
  size_t start_ = 0;  // first byte of buf_ not yet used
};

// The message framed: its header and the body.
std::string frameOf(std::string_view body);

}  // namespace morvend
