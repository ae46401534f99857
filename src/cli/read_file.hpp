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

// The largest project file read, by validate or sent to the portal: many
// times any real one (a project of 5,000 scenarios writes under 1 MiB), small
// enough that loading it, even from UTF-16, stays within a few hundred MiB.
constexpr size_t projectFileMax = size_t{32} << 20;

// The largest file of a single secret (a client secret, a token): a few
// hundred bytes in practice.
constexpr size_t secretFileMax = size_t{64} << 10;

// At most `limit` bytes of a stream; the rest is left unread. A read error
// reads "read <name>: why", or "read: why" without a name.
Result<std::string> readAtMost(std::FILE* f, size_t limit, std::string_view name = {});

}  // namespace morvend
