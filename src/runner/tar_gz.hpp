#pragma once
// The cache's archive: tar inside gzip, written and read as streams.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

// Where the archive's bytes go; an error stops the packing with it.
using ArchiveWriter = std::function<Status(std::string_view)>;
// Where they come from: up to n bytes, 0 at the end.
using ArchiveReader = std::function<Result<size_t>(char* buf, size_t n)>;

// Packs the paths (relative, inside the current directory) depth first in
// lexical order. Symbolic links are stored as links, not followed.
Status writeTarGz(const ArchiveWriter& writer, const std::vector<std::string>& paths);

// Unpacks into dir, which it creates. Nothing is created or changed outside
// dir: names and link targets that lead out are refused, and no path is ever
// followed through a symbolic link below dir.
Status extractTarGz(const ArchiveReader& reader, const std::string& dir);

}  // namespace morvend
