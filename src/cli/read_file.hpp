#pragma once
#include <cstdio>
#include <string>

#include "cli/error.hpp"

namespace morvend {

// The whole content of a file. Errors read "open f: no such file or
// directory" or "read f: is a directory", as the portal's own tools word them.
Result<std::string> readWholeFile(const std::string& path);

// At most `limit` bytes of a stream; the rest is left unread.
Result<std::string> readAtMost(std::FILE* f, size_t limit);

}  // namespace morvend
