/*
 * Inflates a gzip stream pulled from an ArchiveReader, with ISA-L checking each member's header
 * and trailer. read checks the two magic bytes once. It then loops: refill the input when it is
 * empty or inflate made no progress, and inflate into the caller's buffer. At a member's end it
 * starts the next member when its magic follows, and otherwise the stream is done. fill keeps
 * unread input by moving it to the front of in_. drain reads to the end so every trailer still
 * gets checked.
 */
#include "runner/gzip_reader.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvend {

namespace {

constexpr size_t inputBlock = size_t{256} * 1024;

bool isGzipMagic(const unsigned char* p) {
  return p[0] == 0x1f && p[1] == 0x8b;
}

std::string inflateError(int rc) {
  switch (rc) {
    case ISAL_INVALID_WRAPPER:
      return "gzip: invalid header";
    case ISAL_UNSUPPORTED_METHOD:
      return "gzip: unknown compression method";
    case ISAL_INCORRECT_CHECKSUM:
      return "gzip: the CRC-32 or length in the trailer does not match the data (the archive is "
             "damaged)";
    default:
      return "gzip: invalid compressed data (the archive is damaged)";
  }
}

}  // namespace

GzipReader::GzipReader(ArchiveReader source)
    : source_(std::move(source)),
      state_(std::make_unique<inflate_state>()),
      // Not filled with zeros: only what is read into it is ever used.
      in_(std::make_unique_for_overwrite<unsigned char[]>(inputBlock)) {
  startMember();
  state_->next_in = in_.get();
  state_->avail_in = 0;
}

GzipReader::~GzipReader() = default;

// A new member begins where the last one's trailer ended.
void GzipReader::startMember() {
  auto& s = *state_;
  // Input already read past the last trailer belongs to the next member, so it is kept across the
  // reset.
  uint8_t* next = s.next_in;
  uint32_t avail = s.avail_in;
  isal_inflate_init(&s);
  s.crc_flag = ISAL_GZIP;  // header and trailer checked by the inflater
  s.next_in = next;
  s.avail_in = avail;
}

// What is left of the input moves to the front; more is read after it.
Status GzipReader::fill() {
  auto& s = *state_;
  size_t left = s.avail_in;
  // The bytes may overlap their new place, hence memmove.
  if (left > 0 && s.next_in != in_.get()) std::memmove(in_.get(), s.next_in, left);
  auto n = source_(reinterpret_cast<char*>(in_.get() + left), inputBlock - left);
  if (!n) return std::unexpected(n.error());
  // A read of 0 marks the source's end; no later fill is tried.
  if (*n == 0) sourceDone_ = true;
  s.next_in = in_.get();
  // left plus n never exceeds inputBlock, so the count fits in 32 bits.
  s.avail_in = static_cast<uint32_t>(left + *n);
  return {};
}

// After a member's trailer: whether another member follows.
Result<bool> GzipReader::anotherMember() {
  while (state_->avail_in < 2 && !sourceDone_) {
    if (auto st = fill(); !st) return std::unexpected(st.error());
  }
  // Fewer than 2 bytes, or bytes without the magic, end the stream and stay unread.
  if (state_->avail_in < 2 || !isGzipMagic(state_->next_in)) return false;
  startMember();
  return true;
}

Result<size_t> GzipReader::read(char* buf, size_t n) {
  if (done_) return size_t{0};
  auto& s = *state_;
  if (!started_) {
    while (s.avail_in < 2 && !sourceDone_) {
      if (auto st = fill(); !st) return std::unexpected(st.error());
    }
    if (s.avail_in < 2 || !isGzipMagic(s.next_in)) return fail("not in gzip format");
    started_ = true;
  }
  bool stalled = false;
  for (;;) {
    // Stalled means the last inflate took no input and gave nothing out, as when a header is split
    // across reads; fill then appends more.
    if ((s.avail_in == 0 || stalled) && !sourceDone_) {
      if (auto st = fill(); !st) return std::unexpected(st.error());
    }
    uint32_t before = s.avail_in;
    s.next_out = reinterpret_cast<uint8_t*>(buf);
    // avail_out is 32 bits wide, so a larger n is served in part.
    s.avail_out = static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX));
    int rc = isal_inflate(&s);
    size_t got = reinterpret_cast<char*>(s.next_out) - buf;
    if (rc < 0) return fail(inflateError(rc));
    if (s.block_state == ISAL_BLOCK_FINISH) {
      auto more = anotherMember();
      if (!more) return std::unexpected(more.error());
      done_ = !*more;
      // A member that ends with nothing out while another follows goes round again, since
      // returning 0 would read as the end.
      if (got > 0 || done_) return got;
      continue;
    }
    if (got > 0) return got;
    stalled = s.avail_in == before;
    // No progress and no more input means the stream stopped mid-member.
    if (stalled && sourceDone_) {
      return fail("gzip: unexpected end of the stream (the archive is truncated)");
    }
  }
}

Status GzipReader::drain() {
  // The trailer is checked only by inflating through to it, so draining reads everything.
  auto scratch = std::make_unique_for_overwrite<char[]>(inputBlock);
  for (;;) {
    auto n = read(scratch.get(), inputBlock);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
  }
}

}  // namespace morvend
