#include "lsp/framing.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

constexpr size_t frameReadSize = size_t{64} * 1024;

Frame broken(std::string why) {
  return Frame{Frame::Kind::broken, "", std::move(why)};
}

// Reads a Content-Length value: decimal digits only, no sign, no blanks
// inside, and within size_t.
bool readLength(std::string_view text, size_t& out) {
  text = trimSpace(text);
  if (text.empty() || text.size() > 19) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool FrameReader::fill() {
  if (start_ > 0) {
    buf_.erase(0, start_);
    start_ = 0;
  }
  size_t used = buf_.size();
  buf_.resize(used + frameReadSize);
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + used, frameReadSize);
  } while (n < 0 && errno == EINTR);
  buf_.resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
  return n > 0;
}

// Reads header lines up to the empty one. A line may end with "\n" alone:
// some clients write that, and it frames just as well.
Frame FrameReader::header(size_t& length) {
  bool haveLength = false;
  bool any = false;
  for (;;) {
    size_t nl = std::string_view(buf_).find('\n', start_);
    if (nl == std::string_view::npos) {
      if (buf_.size() - start_ > maxHeader) return broken("a header line longer than 8 KiB");
      if (!fill()) {
        if (!any && buf_.size() == start_) return Frame{};
        return broken("the input ended inside a header");
      }
      continue;
    }
    std::string_view line(buf_.data() + start_, nl - start_);
    start_ = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      if (!any) continue;  // blank lines between messages
      if (!haveLength) return broken("a header without Content-Length");
      return Frame{Frame::Kind::message, "", ""};
    }
    any = true;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return broken("header line " + goQuote(line) + " is not \"Name: value\"");
    }
    std::string_view name = trimSpace(line.substr(0, colon));
    if (!equalFold(name, "Content-Length")) continue;  // Content-Type and the like
    if (!readLength(line.substr(colon + 1), length)) {
      return broken("Content-Length " + goQuote(trimSpace(line.substr(colon + 1))) +
                    " is not a number of bytes");
    }
    haveLength = true;
  }
}

bool FrameReader::skip(size_t n) {
  for (;;) {
    size_t have = buf_.size() - start_;
    if (have >= n) {
      start_ += n;
      return true;
    }
    n -= have;
    buf_.clear();
    start_ = 0;
    if (!fill()) return false;
  }
}

Frame FrameReader::next() {
  size_t length = 0;
  Frame f = header(length);
  if (f.kind != Frame::Kind::message) return f;
  if (length > maxBody) {
    if (!skip(length)) return broken("the input ended inside a message");
    return Frame{Frame::Kind::oversize, "",
                 goSprintf("a message of %d bytes, more than the %d MiB a message may have", length,
                           maxBody >> 20)};
  }
  // Room for the whole body at once, so that a large one is not copied
  // again at every read.
  if (buf_.capacity() < start_ + length + frameReadSize)
    buf_.reserve(start_ + length + frameReadSize);
  while (buf_.size() - start_ < length) {
    if (!fill()) return broken("the input ended inside a message");
  }
  f.body = buf_.substr(start_, length);
  start_ += length;
  return f;
}

std::string frameOf(std::string_view body) {
  std::string out = goSprintf("Content-Length: %d\r\n\r\n", body.size());
  out += body;
  return out;
}

}  // namespace morvend
