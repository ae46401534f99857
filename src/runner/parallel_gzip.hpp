#pragma once
// Gzip on every core. The stream is cut into blocks that a pool of threads
// deflates at once, each primed with the 32 KiB before it; the reader gets
// the outputs back in order inside one ordinary gzip member (our header, the
// joined blocks, then the CRC-32 and length of the whole), which any gzip
// reader takes. A fixed number of blocks is in flight, so memory does not
// grow with the data. One thread writes, one reads; either may fail the
// stream, and then the other side gets the error: the reader never sees a
// clean end of a stream that was not written whole.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/error.hpp"

namespace morvend {

// Bytes of input per block: large enough that priming and joining cost
// little, small enough that every core gets work from a modest stream.
constexpr size_t gzipBlockSize = size_t{128} * 1024;

// The cores this process may run on (its affinity mask), at least one.
unsigned usableCores();

class ParallelGzip {
 public:
  explicit ParallelGzip(unsigned workers = usableCores());
  ~ParallelGzip();
  ParallelGzip(const ParallelGzip&) = delete;
  ParallelGzip& operator=(const ParallelGzip&) = delete;

  // The writer's side. write waits while every block is in flight; it fails
  // once the stream has failed.
  Status write(std::string_view bytes);
  // The end of the input: with success the stream is completed; with an
  // error the reader gets that error instead of the rest.
  void finish(Status result = {});

  // The reader's side: up to n bytes of the gzip stream, 0 at its end, or
  // the error that failed it.
  Result<size_t> read(char* buf, size_t n);
  // The reader stops: the writer's next write fails with why.
  void cancel(const Error& why);
  // Whether the reader has had the whole stream, trailer and all.
  bool complete() const { return phase_ == Phase::end; }

 private:
  struct Block {
    std::vector<unsigned char> in;  // the priming window, then the data
    size_t primed = 0;              // bytes of window at the front of in
    size_t size = 0;                // bytes of data after them
    bool last = false;
    std::vector<unsigned char> out;
    uint32_t crc = 0;
    bool done = false;
  };

  Block& slot(uint64_t seq) { return ring_[seq % ring_.size()]; }
  Status startBlock();
  void submit(bool last);
  void work();
  void fail(const Error& why);  // mu_ held
  // Reader's steps; mu_ not held.
  size_t copyOut(std::string_view from, size_t& pos, char* buf, size_t n);
  Result<bool> nextBlockReady(bool wait);

  std::mutex mu_;
  // Each side waits on its own: workers for queued blocks, the writer for
  // a free slot, the reader for the next block done.
  std::condition_variable workCv_, roomCv_, doneCv_;
  std::vector<Block> ring_;
  uint64_t filling_ = 0;  // the block the writer fills
  uint64_t queued_ = 0;   // blocks below this are handed to the workers
  uint64_t taken_ = 0;    // blocks below this are taken by a worker
  uint64_t emitted_ = 0;  // blocks below this are read out
  std::optional<Error> failed_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;

  // The writer's own.
  Block* current_ = nullptr;

  // The reader's own.
  enum class Phase { header, blocks, trailer, end } phase_ = Phase::header;
  size_t pos_ = 0;  // within the header, the block's output or the trailer
  uint32_t crc_ = 0;
  uint64_t length_ = 0;
  std::string trailer_;
};

}  // namespace morvend
