#pragma once
// The walk of what a cache save packs: the path itself and, below a
// directory, everything in it, depth first in lexical order. Symbolic links
// are reported with their target text and never followed.
#include <sys/stat.h>

#include <functional>
#include <string>

#include "cli/error.hpp"

namespace morvend {

struct WalkEntry {
  const std::string& path;    // to open it by, from the current directory
  const std::string& name;    // its name in the archive: the clean walk path
  const struct stat& info;    // lstat's
  const std::string& target;  // a symbolic link's text; empty otherwise
};

// Visits every entry; the first error (a missing path, an unreadable
// directory, or the visitor's) stops the walk with it.
Status walkTree(const std::string& path, const std::function<Status(const WalkEntry&)>& visit);

}  // namespace morvend
