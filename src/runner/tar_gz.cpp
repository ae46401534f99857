#include "runner/tar_gz.hpp"

#include "runner/gzip_reader.hpp"

namespace morvend {

Status extractTarGz(const ArchiveReader& reader, const std::string& dir) {
  GzipReader gzip(reader);
  if (auto s = extractTar([&](char* buf, size_t n) { return gzip.read(buf, n); }, dir); !s) {
    return s;
  }
  // The tar end comes before the end of the gzip stream: what follows it
  // and the trailer are read too, so that damage there is not missed.
  return gzip.drain();
}

}  // namespace morvend
