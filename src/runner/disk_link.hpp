#pragma once
// Symbolic links as they stand on disk, read whole whatever their length or
// depth: a link's text is never taken cut short.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "cli/error.hpp"

namespace morvend {

// The text of the link at path (from dir, or AT_FDCWD), as lstat described
// it in st: read again with more room when it grew in between.
Result<std::string> readLinkAt(int dir, const std::string& path, const struct stat& st);

// The text of the link at path below dir (names joined by "/", none of them
// a link but perhaps the last), or nothing when no link stands there. An
// error when that cannot be told; paths longer than the system takes whole
// are opened one directory at a time.
Result<std::optional<std::string>> linkBelow(int dir, const std::string& path);

}  // namespace morvend
