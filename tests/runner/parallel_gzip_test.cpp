// The parallel gzip stage on its own: whatever the sizes and the number of
// workers, one gzip member that zlib reads back whole; and a failure on
// either side is an error on the other, never a clean end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <thread>

#include "runner/parallel_gzip.hpp"

using namespace morvend;

namespace {

// Text with a little noise: it compresses, and not to nothing.
std::string sample(size_t n, unsigned seed = 1) {
  std::mt19937 rnd(seed);
  const char* words[] = {"block ", "deflate ", "window ", "tar ", "gzip ", "cache ", "\n"};
  std::string out;
  while (out.size() < n) {
    out += words[rnd() % 7];
    if (rnd() % 5 == 0) out += static_cast<char>(rnd() % 256);
  }
  out.resize(n);
  return out;
}

// What zlib's gzip reader makes of the stream: the data, or "" with
// ok false when it is not one whole member with nothing after it.
std::string gunzip(const std::string& gz, bool& ok) {
  z_stream z{};
  inflateInit2(&z, 16 + 15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  int rc = Z_OK;
  char buf[65536];
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  ok = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// Writes data in pieces of the given size on a thread of its own, as the
// tar writer does, and reads the stream as the upload does.
struct Run {
  std::string out;
  Status read = {};
  Status wrote = {};
  bool complete = false;
};
Run compress(const std::string& data, unsigned workers, size_t piece, Status end = {}) {
  ParallelGzip gz(workers);
  Run r;
  std::thread writer([&] {
    for (size_t at = 0; at < data.size() && r.wrote; at += piece) {
      r.wrote = gz.write(std::string_view(data).substr(at, piece));
    }
    gz.finish(r.wrote ? end : r.wrote);
  });
  char buf[5000];
  for (;;) {
    auto n = gz.read(buf, sizeof buf);
    if (!n) {
      r.read = std::unexpected(n.error());
      gz.cancel(n.error());
      break;
    }
    if (*n == 0) break;
    r.out.append(buf, *n);
  }
  writer.join();
  r.complete = gz.complete();
  return r;
}

TEST(ParallelGzip, OneMemberWhateverTheSizeAndTheWorkers) {
  const size_t b = gzipBlockSize;
  for (size_t size : {size_t{0}, size_t{1}, b - 1, b, b + 1, 3 * b + 17}) {
    std::string data = sample(size);
    auto one = compress(data, 1, 1000);
    auto three = compress(data, 3, 65536);
    ASSERT_TRUE(one.read && three.read) << size;
    bool ok = false;
    EXPECT_EQ(gunzip(one.out, ok), data) << size;
    EXPECT_TRUE(ok) << size;
    EXPECT_TRUE(one.complete) << size;
    // The blocks are cut by the data, not by who deflates them.
    EXPECT_EQ(three.out, one.out) << size;
  }
}

TEST(ParallelGzip, SizeStaysThatOfOneStream) {
  std::string data = sample(8 * gzipBlockSize, 7);
  auto parallel = compress(data, 2, 65536);
  uLongf single = compressBound(static_cast<uLong>(data.size()));
  std::string whole(single, '\0');
  compress2(reinterpret_cast<Bytef*>(whole.data()), &single,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
            Z_DEFAULT_COMPRESSION);
  EXPECT_LT(static_cast<double>(parallel.out.size()), 1.01 * static_cast<double>(single));
}

TEST(ParallelGzip, AWriterFailureReachesTheReaderNeverAnEnd) {
  std::string data = sample(5 * gzipBlockSize + 3);
  auto r = compress(data, 2, 4096, fail("read big: Input/output error"));
  ASSERT_FALSE(r.read);
  EXPECT_EQ(r.read.error().text, "read big: Input/output error");
  EXPECT_FALSE(r.complete);
  bool ok = true;
  gunzip(r.out, ok);
  EXPECT_FALSE(ok) << "what the reader got reads as a whole stream";
}

TEST(ParallelGzip, AStoppedReaderFailsTheWriter) {
  ParallelGzip gz(2);
  char buf[100];
  std::thread reader([&] {
    auto n = gz.read(buf, sizeof buf);
    gz.cancel(Error::plain("the upload ended"));
    EXPECT_TRUE(n);
  });
  // More than every block in flight: the writer must wait, then fail.
  std::string data = sample(64 * gzipBlockSize);
  Status wrote;
  for (size_t at = 0; at < data.size() && wrote; at += 10000) {
    wrote = gz.write(std::string_view(data).substr(at, 10000));
  }
  reader.join();
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error().text, "the upload ended");
}

}  // namespace
