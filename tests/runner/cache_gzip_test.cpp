// The cache archive's gzip stream end to end: what save writes is read back
// whole by gzip, GNU tar and restore, at the block edges and in bulk; a
// failure while packing is an error, never an archive; restore reads the
// stream to its trailer and refuses what is damaged or not gzip at all.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "harness/run.hpp"
#include "runner/cache_fixture.hpp"
#include "runner/parallel_gzip.hpp"

using namespace morvend_test;
namespace fs = std::filesystem;

namespace {

// A shell command's exit status.
int sh(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// Bytes that do not compress, from the kernel.
void randomFile(const fs::path& p, size_t n) {
  fs::create_directories(p.parent_path());
  ASSERT_EQ(sh("head -c " + std::to_string(n) + " /dev/urandom > " + quoted(p)), 0);
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

class CacheGzipTest : public CacheTest {
 protected:
  // Saves tree/ from work under key; the stored archive, also as a file.
  fs::path save(const std::string& key, const fs::path& work) {
    auto r = in(work, {"cache", "save", key, "tree"});
    EXPECT_EQ(r.code, 0) << r.err;
    fs::path file = tmp / (key + ".tar.gz");
    writeBytes(file, store_->at("/run/cache/" + key));
    return file;
  }

  // gzip, GNU tar and restore each read the archive back as the tree.
  void readBack(const std::string& key, const fs::path& work, const fs::path& archive) {
    EXPECT_EQ(sh("gzip -t " + quoted(archive)), 0) << key;
    fs::path byTar = tmp / (key + "-tar");
    fs::create_directories(byTar);
    EXPECT_EQ(sh("tar xzf " + quoted(archive) + " -C " + quoted(byTar)), 0) << key;
    EXPECT_EQ(sh("diff -r " + quoted(work / "tree") + " " + quoted(byTar / "tree")), 0) << key;
    fs::path byUs = tmp / (key + "-restored");
    auto r = run({"cache", "restore", key, byUs.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sh("diff -r " + quoted(work / "tree") + " " + quoted(byUs / "tree")), 0) << key;
  }
};

TEST_F(CacheGzipTest, WhatSaveWritesReadsBackAtTheBlockEdges) {
  serveCache();
  // A tar stream of one file is a 512-byte header, the content padded to
  // 512, and a 1024-byte end: so the stream itself fills blocks exactly too.
  const size_t b = morvend::gzipBlockSize, tarFrame = 512 + 1024;
  struct Case {
    std::string key;
    size_t bytes;
  } cases[] = {
      {"empty", 0},
      {"one-byte", 1},
      {"one-block", b},
      {"one-block-and-one", b + 1},
      {"tar-of-one-block", b - tarFrame},
      {"tar-of-two-blocks", 2 * b - tarFrame},
  };
  for (const auto& c : cases) {
    fs::path work = tmp / ("w-" + c.key);
    randomFile(work / "tree/f", c.bytes);
    readBack(c.key, work, save(c.key, work));
  }
}

// One case of bulk, as quick as it can be: incompressible data is stored by
// deflate rather than searched. Smaller under the sanitizers, which slow
// the test's own side (the double) several times over.
TEST_F(CacheGzipTest, ALargeIncompressibleTreeReadsBack) {
#if defined(__SANITIZE_ADDRESS__)
  const size_t mib = 48;
#else
  const size_t mib = 200;
#endif
  serveCache();
  fs::path work = tmp / "large";
  randomFile(work / "tree/big.bin", mib << 20);
  randomFile(work / "tree/small/a", 1000);
  fs::path archive = save("large", work);
  readBack("large", work, archive);
}

// A failure while packing, after blocks are already on their way: the save
// fails with it, and no whole archive reaches the cache.
TEST_F(CacheGzipTest, APackingFailureIsAnErrorNotAnArchive) {
  serveCache();
  // Paths are relative to the working folder: from / both a real large
  // file and the files of /proc, whose size says 0, can be named.
  fs::path big = tmp / "w/big";
  randomFile(big, 3 * morvend::gzipBlockSize + 5);
  std::string bigRel = big.string().substr(1);
  struct Case {
    std::string path, err;
  } cases[] = {
      {"proc/self/mem", ": read proc/self/mem: input/output error\n"},
      {"proc/self/status", ": proc/self/status: changed while it was packed\n"},
  };
  for (const auto& c : cases) {
    store_->clear();
    auto r = in("/", {"cache", "save", "k", bigRel, c.path});
    EXPECT_EQ(r.code, 1) << c.path;
    EXPECT_TRUE(r.err.starts_with("morvend cache: Put \"")) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    if (store_->contains("/run/cache/k")) {
      writeBytes(tmp / "partial.gz", store_->at("/run/cache/k"));
      EXPECT_NE(sh("gzip -t " + quoted(tmp / "partial.gz") + " 2>/dev/null"), 0) << c.path;
    }
  }
}

TEST_F(CacheGzipTest, RestoreReadsTheGzipStreamToItsEndAndChecksIt) {
  serveCache();
  // Random content is stored, not compressed: a byte changed in its middle
  // is a change of content, which only the trailer's CRC-32 can show.
  fs::path src = tmp / "src";
  randomFile(src / "tree/f", 40000);
  fs::path archive = save("good", src);
  std::string good = readFile(archive);
  auto changed = [&](size_t at) {
    std::string s = good;
    s[at] ^= 0x20;
    return s;
  };
  // Bits 1 and 2 of the first deflate byte are the first block's type; both
  // set is the type that does not exist.
  std::string noType = good;
  noType[10] |= 0x06;
  const std::string crcError =
      "gzip: the CRC-32 or length in the trailer does not match the data (the archive is damaged)";
  struct Case {
    std::string what, body, err;
  } cases[] = {
      {"a content byte flipped", changed(good.size() / 2), crcError},
      {"the trailer's CRC-32 damaged", changed(good.size() - 8), crcError},
      {"the trailer's length damaged", changed(good.size() - 2), crcError},
      // The first block's type made the reserved one.
      {"a deflate block of no type", noType,
       "gzip: invalid compressed data (the archive is damaged)"},
      {"the trailer missing", good.substr(0, good.size() - 8),
       "gzip: unexpected end of the stream (the archive is truncated)"},
      {"a plain tar", craftTar({{Item::file, "f", "plain"}}), "not in gzip format"},
      {"an empty body", "", "not in gzip format"},
      {"a zlib stream", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), "not in gzip format"},
  };
  for (const auto& c : cases) {
    put("bad", c.body);
    auto r = run({"cache", "restore", "bad", (tmp / "out").string()});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "morvend cache: " + c.err + "\n") << c.what;
  }
}

// Members that follow one another are one stream, as for gzip itself.
TEST_F(CacheGzipTest, RestoreReadsMembersThatFollowOneAnother) {
  serveCache();
  fs::path src = tmp / "src";
  tmp.write("src/tree/a", std::string(70000, 'a'));
  tmp.write("src/tree/b", "bee");
  save("one", src);
  // The same tar stream cut in two and gzipped as two members.
  ASSERT_EQ(sh("gzip -dc " + quoted(tmp / "one.tar.gz") + " > " + quoted(tmp / "t.tar")), 0);
  ASSERT_EQ(sh("cd " + quoted(tmp.path()) +
               " && head -c 30000 t.tar | gzip > two.gz && tail -c +30001 t.tar | gzip >> two.gz"),
            0);
  put("two", readFile(tmp / "two.gz"));
  auto r = run({"cache", "restore", "two", (tmp / "out").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(tmp / "out/tree/a"), std::string(70000, 'a'));
  EXPECT_EQ(readFile(tmp / "out/tree/b"), "bee");
}

}  // namespace
