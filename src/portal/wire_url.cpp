#include "portal/wire_url.hpp"

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"

namespace morvend {

namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes a URL cannot carry as they are. "#" among them: a file or secret
// name that holds one is meant whole, not cut at a fragment the server
// would never see.
bool mustEncode(unsigned char c) {
  return c >= 0x80 || c == ' ' ||
         std::string_view("\"#<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// Where the path begins: after "scheme://host", else at the first "/".
size_t pathStart(std::string_view url) {
  size_t from = 0;
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) from = scheme + 3;
  size_t slash = url.find_first_of("/?", from);
  return slash == std::string_view::npos ? url.size() : slash;
}

}  // namespace

Result<std::string> wireUrl(std::string_view url) {
  for (char c : url) {
    if (isControl(static_cast<unsigned char>(c))) {
      return fail(goSprintf("parse %s: net/url: invalid control character in URL", goQuote(url)));
    }
  }
  size_t start = pathStart(url);
  std::string out(url.substr(0, start));
  out.reserve(url.size());
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = start; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    bool escapeStarts = c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]);
    if (mustEncode(c) || (c == '%' && !escapeStarts)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace morvend
