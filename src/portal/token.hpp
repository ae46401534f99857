#pragma once
// The bearer token goes into a header line. One that held a line break would
// end that line and smuggle in headers, or a whole request, of its own: a
// token is checked where it comes from, before anything is sent, so that the
// error can name its source.
#include <cstddef>
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

// No token comes near this size; a bigger token file is not one.
inline constexpr size_t tokenFileLimit = size_t{64} * 1024;

// Whether a token (its ends already trimmed) can stand in a header line: no
// control character inside it, the tab included.
bool tokenFits(std::string_view token);

// The token in the token file at path, white space at its ends removed. The
// file is read no further than tokenFileLimit. An unreadable file is the
// no-token error; a bigger one, or a token that does not fit, names the file.
Result<std::string> tokenFromFile(const std::string& path);

}  // namespace morvend
