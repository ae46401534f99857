// The restore's gzip reader on its own, fed in pieces of every size: one
// member or several, bytes after the last left alone, and every kind of
// damage an error rather than a short or wrong result.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "runner/gzip_reader.hpp"

using namespace morvend;

namespace {

// Compresses data as one gzip member with zlib; 16 + 15 window bits ask for the gzip wrapper. The
// output buffer is deflateBound plus slack, so a single Z_FINISH call completes the stream.
std::string gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// Everything the reader makes of body handed over piece bytes at a time.
Result<std::string> inflateAll(const std::string& body, size_t piece) {
  size_t at = 0;
  // The source hands out at most piece bytes per call, and 0 once body is used up.
  GzipReader reader([&](char* buf, size_t n) -> Result<size_t> {
    size_t k = std::min({n, piece, body.size() - at});
    std::memcpy(buf, body.data() + at, k);
    at += k;
    return k;
  });
  std::string out;
  // An odd buffer size keeps the reads out of step with the piece sizes.
  char buf[777];
  for (;;) {
    auto n = reader.read(buf, sizeof buf);
    if (!n) return std::unexpected(n.error());
    // A read of zero ends the stream, and an error is passed back as it is.
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

// Each piece size is tried with one member, two members joined, bytes trailing a member, and an
// empty member.
TEST(GzipReader, ReadsWholeStreamsInPiecesOfAnySize) {
  std::string a(300000, 'a');
  // Every seventh byte is changed so the data is not one repeated byte.
  for (size_t i = 0; i < a.size(); i += 7) a[i] = static_cast<char>(i * 31);
  for (size_t piece : {size_t{1}, size_t{3}, size_t{1000}, size_t{1} << 20}) {
    EXPECT_EQ(inflateAll(gzip(a), piece).value(), a) << piece;
    EXPECT_EQ(inflateAll(gzip(a) + gzip("bee"), piece).value(), a + "bee") << piece;
    // The two bytes after the member are left alone rather than read as a new one.
    EXPECT_EQ(inflateAll(gzip(a) + "zz", piece).value(), a) << piece;
    EXPECT_EQ(inflateAll(gzip(""), piece).value(), "") << piece;
  }
}

TEST(GzipReader, DamageIsAnError) {
  std::string a(100000, 'x');
  for (size_t i = 0; i < a.size(); i += 3) a[i] = static_cast<char>(i);
  std::string good = gzip(a);
  // The gzip trailer is a four-byte CRC-32 followed by a four-byte length; size - 5 is the last
  // CRC byte and size - 1 the last length byte.
  auto cut = good.substr(0, good.size() - 1);
  auto badCrc = good;
  badCrc[good.size() - 5] ^= 1;
  auto badLength = good;
  badLength[good.size() - 1] ^= 1;
  struct Case {
    std::string what, body, err;
  } cases[] = {
      {"the last byte missing", cut,
       "gzip: unexpected end of the stream (the archive is truncated)"},
      {"a CRC-32 byte changed", badCrc,
       "gzip: the CRC-32 or length in the trailer does not match the data (the archive is "
       "damaged)"},
      {"a length byte changed", badLength,
       "gzip: the CRC-32 or length in the trailer does not match the data (the archive is "
       "damaged)"},
      {"one byte", "\x1f", "not in gzip format"},
      {"nothing", "", "not in gzip format"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      auto r = inflateAll(c.body, piece);
      // Every case must fail with the same text at piece sizes 1 and 4096.
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().text, c.err) << c.what;
    }
  }
}

}  // namespace
