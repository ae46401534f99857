/*
 * Compresses a byte stream into one gzip member on several threads. The writer fills blocks in a
 * ring of slots, priming each with up to deflateWindow bytes from the end of the block before.
 * submit queues each block for the worker threads, which deflate it and take its CRC-32. The
 * reader sends the header, then the outputs in block order while combining CRCs and lengths, then
 * the trailer. The counters filling_, queued_, taken_ and emitted_ under mu_ mark each block's
 * stage. failed_ wakes every side with the first error.
 */
#include "runner/parallel_gzip.hpp"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "runner/deflate_block.hpp"

namespace morvend {

namespace {

// ID1 ID2, deflate, no flags, no time, no extra flags (the default level),
// made on Unix.
constexpr std::string_view gzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);

// CRC-32 and length (modulo 2^32), little-endian.
std::string gzipTrailer(uint32_t crc, uint32_t length) {
  std::string out(8, '\0');
  for (size_t i = 0; i < 4; ++i) {
    // A CRC of 0x12345678 goes out as 78 56 34 12.
    out[i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    out[4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
  }
  return out;
}

}  // namespace

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  // hardware_concurrency may return 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

ParallelGzip::ParallelGzip(unsigned workers) {
  workers = std::max(1u, workers);
  // Two blocks per worker keep every worker busy while the reader drains
  // one and the writer fills another.
  ring_.resize(2 * workers + 2);
  // Room for a full window and a full block, so filling never reallocates.
  for (auto& b : ring_) b.in.resize(deflateWindow + gzipBlockSize);
  // Threads start only once ring_ is sized, since they read it.
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

ParallelGzip::~ParallelGzip() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // A writer or reader still waiting then wakes with an error rather than a clean end.
    if (!failed_) failed_ = Error::plain("the compression stopped");
  }
  workCv_.notify_all();
  roomCv_.notify_all();
  doneCv_.notify_all();
  for (auto& t : workers_) t.join();
}

void ParallelGzip::fail(const Error& why) {
  // Only the first error is kept; later ones are dropped.
  if (!failed_) failed_ = why;
  workCv_.notify_all();
  roomCv_.notify_all();
  doneCv_.notify_all();
}

Status ParallelGzip::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!current_) {
      if (auto s = startBlock(); !s) return s;
    }
    Block& b = *current_;
    // A block holding 100 KiB takes 28 KiB of a 50 KiB write, is submitted, and the other 22 KiB
    // starts the next block.
    size_t take = std::min(bytes.size(), gzipBlockSize - b.size);
    std::memcpy(b.in.data() + b.primed + b.size, bytes.data(), take);
    b.size += take;
    bytes.remove_prefix(take);
    if (b.size == gzipBlockSize) submit(false);
  }
  return {};
}

void ParallelGzip::finish(Status result) {
  if (!result) {
    std::lock_guard lock(mu_);
    fail(result.error());
    return;
  }
  // With no open block, as after an empty input or one of whole blocks, an empty last block is
  // started so that one block always ends the deflate stream.
  if (!current_ && !startBlock()) return;  // the stream failed already
  submit(true);
}

// Waits for a free slot and primes it with the end of the block before.
Status ParallelGzip::startBlock() {
  std::unique_lock lock(mu_);
  // A slot is reused only after the reader has emitted the block it held, since at most
  // ring_.size() blocks lie between emitted_ and filling_.
  roomCv_.wait(lock, [&] { return failed_ || filling_ - emitted_ < ring_.size(); });
  if (failed_) return std::unexpected(*failed_);
  Block& b = slot(filling_);
  b.primed = 0;
  b.size = 0;
  b.last = false;
  b.done = false;
  // The slot is the writer's alone until submit, so it is filled unlocked.
  lock.unlock();
  // The block before is queued or being deflated; both only read it.
  if (filling_ > 0) {
    // With 32 KiB primed and 128 KiB of data, have is 160 KiB and its last 32 KiB prime the new
    // block; the first block has no window.
    const Block& prev = slot(filling_ - 1);
    size_t have = prev.primed + prev.size;
    b.primed = std::min(deflateWindow, have);
    std::memcpy(b.in.data(), prev.in.data() + have - b.primed, b.primed);
  }
  current_ = &b;
  return {};
}

void ParallelGzip::submit(bool last) {
  current_->last = last;
  current_ = nullptr;
  std::lock_guard lock(mu_);
  // Blocks are queued strictly in order, one at a time.
  queued_ = ++filling_;
  workCv_.notify_one();
}

void ParallelGzip::work() {
  BlockDeflater deflater;
  for (;;) {
    std::unique_lock lock(mu_);
    // After a failure workers take nothing more but return only on stopping_.
    workCv_.wait(lock, [&] { return stopping_ || (!failed_ && taken_ < queued_); });
    if (stopping_) return;
    Block& b = slot(taken_++);
    lock.unlock();
    std::span<const unsigned char> window(b.in.data(), b.primed);
    std::span<const unsigned char> data(b.in.data() + b.primed, b.size);
    auto st = deflater.deflate(window, data, b.last, b.out);
    // The CRC covers the data alone; read combines the per-block CRCs in order.
    b.crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    lock.lock();
    b.done = true;
    if (!st) fail(st.error());
    doneCv_.notify_one();
  }
}

void ParallelGzip::cancel(const Error& why) {
  std::lock_guard lock(mu_);
  fail(why);
}

size_t ParallelGzip::copyOut(std::string_view from, size_t& pos, char* buf, size_t n) {
  size_t take = std::min(n, from.size() - pos);
  std::memcpy(buf, from.data() + pos, take);
  pos += take;
  return take;
}

// Whether the next block is deflated; without wait, only a look.
Result<bool> ParallelGzip::nextBlockReady(bool wait) {
  std::unique_lock lock(mu_);
  auto ready = [&] { return emitted_ < queued_ && slot(emitted_).done; };
  if (wait) doneCv_.wait(lock, [&] { return failed_ || ready(); });
  if (failed_) return std::unexpected(*failed_);
  return ready();
}

Result<size_t> ParallelGzip::read(char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    switch (phase_) {
      case Phase::header:
        got += copyOut(gzipHeader, pos_, buf + got, n - got);
        if (pos_ == gzipHeader.size()) phase_ = Phase::blocks, pos_ = 0;
        break;
      case Phase::blocks: {
        // What is ready goes out at once rather than wait for more.
        auto ready = nextBlockReady(got == 0);
        if (!ready) return std::unexpected(ready.error());
        if (!*ready) return got;
        Block& b = slot(emitted_);
        std::string_view out(reinterpret_cast<const char*>(b.out.data()), b.out.size());
        got += copyOut(out, pos_, buf + got, n - got);
        if (pos_ < out.size()) break;
        // crc32_combine needs the length of the block's data, so a block's CRC and size join the
        // whole before the next block's.
        crc_ = static_cast<uint32_t>(crc32_combine(crc_, b.crc, static_cast<z_off_t>(b.size)));
        length_ += b.size;
        pos_ = 0;
        if (b.last) {
          phase_ = Phase::trailer;
          // The length is taken modulo 2^32, as the trailer holds.
          trailer_ = gzipTrailer(crc_, static_cast<uint32_t>(length_));
        }
        std::lock_guard lock(mu_);
        // emitted_ rises only after the whole output is copied, which frees the slot for the
        // writer.
        ++emitted_;
        roomCv_.notify_one();
        break;
      }
      case Phase::trailer:
        got += copyOut(trailer_, pos_, buf + got, n - got);
        if (pos_ == trailer_.size()) phase_ = Phase::end;
        break;
      case Phase::end:
        return got;
    }
  }
  return got;
}

}  // namespace morvend
