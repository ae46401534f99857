/*
 * Splits a descriptor's bytes into lines: next searches the buffer for "\n" beyond what earlier
 * scans cleared, hands out the line and advances start_, and otherwise calls fill, which drops the
 * lines already handed out and appends one read of up to 64 KiB.
 */
#include "mcp/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace morvend {

namespace {

constexpr size_t readSize = size_t{64} * 1024;

std::string cutCR(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

bool LineReader::fill() {
  // Move the unread rest to the front before growing, so the buffer holds at
  // most one line plus one read.
  if (start_ > 0) {
    buf_.erase(0, start_);
    start_ = 0;
  }
  size_t used = buf_.size();
  buf_.resize(used + readSize);
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + used, readSize);
  } while (n < 0 && errno == EINTR);
  // At the end of input or on an error, the buffer shrinks back to the size it had, so the
  // unfilled bytes never count as input.
  buf_.resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
  return n > 0;
}

std::optional<std::string> LineReader::next() {
  while (!done_) {
    // Starts past scanned_, so a long line is searched once rather than again from its start after
    // every read.
    size_t nl = std::string_view(buf_).find('\n', start_ + scanned_);
    if (nl != std::string_view::npos) {
      size_t len = nl - start_;
      if (len >= maxLine) break;
      std::string line = buf_.substr(start_, len);
      start_ += len + 1;
      scanned_ = 0;
      return cutCR(std::move(line));
    }
    scanned_ = buf_.size() - start_;
    if (scanned_ >= maxLine) break;
    if (!fill()) {
      done_ = true;
      if (buf_.size() > start_) {
        std::string line = buf_.substr(start_);
        start_ = buf_.size();
        return cutCR(std::move(line));
      }
      return std::nullopt;
    }
  }
  done_ = true;
  buf_.clear();
  start_ = scanned_ = 0;
  return std::nullopt;
}

}  // namespace morvend
