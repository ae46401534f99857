#include "cli/json_utf8.hpp"

#include "cli/gofmt.hpp"

namespace morvend {

namespace {

constexpr std::string_view replacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view replacementEscape = "\\ufffd";

// The code unit of "\uXXXX" at s[i], or -1 when s[i] does not start one.
int escapedUnit(std::string_view s, size_t i) {
  // All six bytes must be present; a byte that is not hex means the backslash starts some other
  // escape.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    char c = s[k];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool isHigh(int u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(int u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Copies the text up to a change lazily, so a clean text costs no copy.
class Rewriter {
 public:
  explicit Rewriter(std::string_view text) : text_(text) {}
  void replace(size_t at, size_t length, std::string_view with) {
    out_.append(text_.substr(done_, at - done_));
    out_.append(with);
    done_ = at + length;
    changed_ = true;
  }
  std::optional<std::string> result() {
    if (!changed_) return std::nullopt;
    out_.append(text_.substr(done_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  size_t done_ = 0;
  bool changed_ = false;
};

// `surrogates`: an escaped surrogate without its partner is replaced too.
std::optional<std::string> mend(std::string_view s, bool surrogates) {
  Rewriter w(s);
  bool inString = false;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!inString) {
      inString = c == '"';
      ++i;
    } else if (c == '"') {
      inString = false;
      ++i;
    } else if (c == '\\') {
      int unit = escapedUnit(s, i);
      if (isHigh(unit) && isLow(escapedUnit(s, i + 6))) {
        i += 12;
      } else if (surrogates && (isHigh(unit) || isLow(unit))) {
        w.replace(i, 6, replacementEscape);
        i += 6;
      } else {
        i += unit >= 0 ? 6 : 2;
      }
    } else if (c >= 0x80) {
      auto [rune, length] = decodeRune(s.substr(i));
      // The bad lead byte alone is replaced, and the scan goes on by the length decodeRune
      // reports.
      if (rune < 0) w.replace(i, 1, replacementUtf8);
      i += static_cast<size_t>(length);
    } else {
      ++i;
    }
  }
  return w.result();
}

}  // namespace

std::optional<std::string> replaceBadUnicode(std::string_view s) {
  return mend(s, true);
}

std::optional<std::string> replaceBadBytes(std::string_view s) {
  return mend(s, false);
}

}  // namespace morvend
