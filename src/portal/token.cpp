#include "portal/token.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cli/go_printf.hpp"
#include "cli/read_file.hpp"
#include "cli/text.hpp"

namespace morvend {

bool tokenFits(std::string_view token) {
  return std::none_of(token.begin(), token.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

Result<std::string> tokenFromFile(const std::string& path) {
  // Any read failure counts, a folder in the token's place included; the
  // read error's own words are not shown.
  auto noToken = [&] {
    return fail(
        goSprintf("no API token: create one in the portal (API tokens) and save it in %s", path));
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return noToken();
  // One byte past the limit tells a file at the limit from a bigger one.
  auto content = readAtMost(f.get(), tokenFileLimit + 1);
  if (!content) return noToken();
  if (content->size() > tokenFileLimit) {
    return fail(goSprintf("token file %s: larger than %d KiB; the file must hold the token alone",
                          path, tokenFileLimit / 1024));
  }
  std::string token(trimSpace(*content));
  if (!tokenFits(token)) {
    return fail(goSprintf(
        "token file %s: the token holds a control character; the file must hold the token alone",
        path));
  }
  return token;
}

}  // namespace morvend
