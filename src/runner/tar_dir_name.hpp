#pragma once
// Directory entries of the cache archive carry no trailing "/" on their
// names. libarchive's tar writers always add one, so the headers it writes
// for a directory are mended before they go on.
#include <string>

namespace morvend {

// blocks: the whole output of one directory header, 512-byte aligned: the
// entry's ustar header last, a pax extended header with its records before
// it when there is one. Drops one trailing "/" from the ustar name and from a
// pax "path" record, and mends sizes and checksums. Anything it does not
// recognise is left as it is.
void stripDirSlash(std::string& blocks);

}  // namespace morvend
