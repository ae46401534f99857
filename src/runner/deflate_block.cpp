#include "runner/deflate_block.hpp"

#include "cli/go_printf.hpp"

namespace morvend {

namespace {

// What a sync flush, or the end of the stream, adds beyond deflateBound.
constexpr size_t flushMargin = 64;

Status zlibError(const z_stream& z, int rc) {
  return fail(goSprintf("deflate: %s", z.msg ? z.msg : zError(rc)));
}

}  // namespace

BlockDeflater::BlockDeflater() {
  // Negative window bits: raw deflate, the gzip wrapper is written around
  // the joined blocks.
  ready_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

BlockDeflater::~BlockDeflater() {
  if (ready_) deflateEnd(&z_);
}

Status BlockDeflater::deflate(std::span<const unsigned char> dictionary,
                              std::span<const unsigned char> data, bool last,
                              std::vector<unsigned char>& out) {
  if (!ready_) return fail("deflate: cannot start the compressor (out of memory)");
  if (int rc = deflateReset(&z_); rc != Z_OK) return zlibError(z_, rc);
  if (!dictionary.empty()) {
    int rc = deflateSetDictionary(&z_, dictionary.data(), static_cast<uInt>(dictionary.size()));
    if (rc != Z_OK) return zlibError(z_, rc);
  }
  out.resize(deflateBound(&z_, static_cast<uLong>(data.size())) + flushMargin);
  z_.next_in = const_cast<unsigned char*>(data.data());
  z_.avail_in = static_cast<uInt>(data.size());
  z_.next_out = out.data();
  z_.avail_out = static_cast<uInt>(out.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    int rc = ::deflate(&z_, flush);
    if (rc == Z_STREAM_ERROR) return zlibError(z_, rc);
    bool complete = last ? rc == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out > 0;
    if (complete) break;
    if (z_.avail_out > 0) return zlibError(z_, rc);  // stuck with room to spare
    // Not enough room after all: grow and go on where it stopped.
    size_t used = out.size() - z_.avail_out;
    out.resize(out.size() * 2);
    z_.next_out = out.data() + used;
    z_.avail_out = static_cast<uInt>(out.size() - used);
  }
  out.resize(out.size() - z_.avail_out);
  return {};
}

}  // namespace morvend
