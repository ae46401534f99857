#pragma once
// The cache's archive: a tar stream inside gzip, written and read as
// streams. The tar side is here; the gzip side is ParallelGzip (writing) and
// GzipReader (reading).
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

// Refuses, before anything is packed, a symbolic link among the paths that
// restore would refuse (absolute, or leading out of the directory alone or
// through the others), or a path given below one of them, naming it. Paths
// that cannot be walked are left to writeTar to report.
Status refuseOutwardLinks(const std::vector<std::string>& paths);

// Packs the paths (relative, inside the current directory) as a tar stream,
// depth first in lexical order. Symbolic links are stored as links, not
// followed. After an error nothing more is written, not even the end.
Status writeTar(const ArchiveWriter& writer, const std::vector<std::string>& paths);

// Unpacks a tar stream into dir, which it creates. Nothing is created or
// changed outside dir: names and link targets that lead out are refused,
// and no path is ever followed through a symbolic link below dir. Links
// are made last, once none leads out through any other, whatever their
// order in the stream; after an error none is made.
Status extractTar(const ArchiveReader& reader, const std::string& dir);

// The gzip stream read and checked to its end (trailer included), and the
// tar stream inside it unpacked into dir.
Status extractTarGz(const ArchiveReader& reader, const std::string& dir);

}  // namespace morvend
