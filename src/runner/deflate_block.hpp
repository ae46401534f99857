#pragma once
// One block of a gzip stream that several threads deflate at once: raw
// deflate at the default level, primed with the 32 KiB before it so that the
// ratio stays that of one stream, and ended on a byte boundary so that the
// blocks' outputs can simply be joined.
#include <zlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

// The window deflate looks back into: what a block is primed with.
constexpr size_t deflateWindow = size_t{32} * 1024;

class BlockDeflater {
 public:
  BlockDeflater();
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  // Replaces out with the deflated data. The last block ends the deflate
  // stream; any other ends with a sync flush, so the next block's output
  // follows it directly.
  Status deflate(std::span<const unsigned char> dictionary, std::span<const unsigned char> data,
                 bool last, std::vector<unsigned char>& out);

 private:
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace morvend
