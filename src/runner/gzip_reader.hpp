#pragma once
// Reading a gzip stream as it arrives, with ISA-L's inflater (several times
// faster than zlib's). Every check a gzip reader owes is made: the header,
// the deflate data, and each member's trailer (CRC-32 and length), so a
// damaged or truncated stream is an error, never quietly short or wrong.
// Members that follow one another are read as one stream, as gzip does;
// bytes after the last member that do not begin another are left unread.
#include <memory>

#include "cli/error.hpp"
#include "runner/tar_gz.hpp"

struct inflate_state;

namespace morvend {

class GzipReader {
 public:
  explicit GzipReader(ArchiveReader source);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Up to n inflated bytes; 0 at the end of the stream, once its trailer
  // has been checked.
  Result<size_t> read(char* buf, size_t n);
  // Reads on to the end, checking what is left, and drops the bytes.
  Status drain();

 private:
  Status fill();
  Result<bool> anotherMember();
  void startMember();

  ArchiveReader source_;
  std::unique_ptr<inflate_state> state_;
  std::unique_ptr<unsigned char[]> in_;  // inputBlock bytes
  bool sourceDone_ = false;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace morvend
