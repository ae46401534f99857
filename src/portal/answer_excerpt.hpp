#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvend {

// The start of an answer that is not what was asked for (an error page, a
// refusal): enough to show the user why, and never more, however much the
// server sends.
class AnswerExcerpt {
 public:
  explicit AnswerExcerpt(size_t limit = 4096) : limit_(limit) {}

  // Keeps what still fits; false once full, so that a sink can stop reading.
  bool add(std::string_view piece) {
    text_.append(piece.substr(0, limit_ - text_.size()));
    return text_.size() < limit_;
  }

  const std::string& text() const { return text_; }

 private:
  size_t limit_;
  std::string text_;
};

}  // namespace morvend
