#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

// The whole content of a file. Errors read "open f: no such file or
// directory" or "read f: is a directory", as the portal's own tools word them.
Result<std::string> readWholeFile(const std::string& path);

// The content of a file that should hold at most `limit` bytes, for files a
// user names (a project file, a token file). Reading stops one byte past the
// limit, so a huge file, /dev/zero or an endless pipe costs no more memory
// than the limit; that case fails with "read f: over 64 MiB, too large for
// <what>". Other errors read as readWholeFile's.
Result<std::string> readFileUpTo(const std::string& path, size_t limit, std::string_view what);

// At most `limit` bytes of a stream; the rest is left unread. A read error
// reads "read <name>: why", or "read: why" without a name.
Result<std::string> readAtMost(std::FILE* f, size_t limit, std::string_view name = {});

}  // namespace morvend
