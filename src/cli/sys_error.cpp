#include "cli/sys_error.hpp"

#include <cctype>
#include <cstring>

namespace morvend {

namespace {

// strerror_r comes in two shapes (GNU returns the text, POSIX fills the
// buffer); both end here, and neither shares a static buffer between threads.
[[maybe_unused]] const char* pickText(const char* text, const char*) {
  return text;
}
[[maybe_unused]] const char* pickText(int rc, const char* buf) {
  return rc == 0 ? buf : "unknown error";
}

}  // namespace

std::string errnoTextAsIs(int code) {
  char buf[256] = {};
  return pickText(strerror_r(code, buf, sizeof buf), buf);
}

std::string errnoText(int code) {
  std::string why = errnoTextAsIs(code);
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return why;
}

std::string fileError(std::string_view op, std::string_view path, int code) {
  std::string text;
  text.reserve(op.size() + path.size() + 40);
  text.append(op).append(" ").append(path).append(": ").append(errnoText(code));
  return text;
}

}  // namespace morvend
