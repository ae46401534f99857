// Release uploads: each file streamed with its length and accepted only when
// the portal reports the checksum of the bytes sent.
#include <regex>

#include "cli/sha256.hpp"
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// Returns the hex SHA-256 digest, used both for the expected sums lines and by the portal's side.
std::string sha(const std::string& bytes) {
  morvend::Sha256 d;
  d.update(bytes);
  return d.hex();
}

// The seconds of a sums line depend on the machine's load: shown as "N".
std::string anySeconds(std::string text) {
  // Only the seconds right before ")\n" are replaced, so digests and sizes stay exact.
  return std::regex_replace(text, std::regex(R"( in [0-9]+ s\)\n)"), " in N s)\n");
}

// The portal's side: the digest of what arrived.
portal_double::Response received(const portal_double::Request& q) {
  // The answer matches the upload exactly when the bytes arrived intact, so the client accepts the
  // file.
  return portal_double::json(Json{{"sha256", sha(q.body)}});
}

class UploadTest : public PortalTest {};

TEST_F(UploadTest, StreamsEachFileWithItsLengthAndPrintsSumsLines) {
  // The pattern i*131%251 makes any shifted or lost byte change the digest. The size is 3145745
  // bytes, and 3145745 / 1048576 prints as 3.0 MB.
  std::string big(3 * 1048576 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  auto a = tmp.write("out/disk image.qcow2", big);
  auto b = tmp.write("SHA256SUMS", "");
  portal.onPrefix("PUT", "/api/projects/", received);
  // The slash in the project name becomes %2F, while "+" in the tag stays literal. The target uses
  // only the file's base name, with its space encoded.
  auto r = run({"projects", "upload", "my/proj", "v1.0+rc", a.string(), b.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(anySeconds(r.out), sha(big) + "  disk image.qcow2  (3.0 MB in N s)\n" + sha("") +
                                   "  SHA256SUMS  (0.0 MB in N s)\n");
  EXPECT_EQ(r.err, "") << "no progress display outside a terminal";
  auto sent = portal.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "PUT");
  EXPECT_EQ(sent[0].target, "/api/projects/my%2Fproj/releases/v1.0+rc/files/disk%20image.qcow2");
  EXPECT_EQ(sent[0].body, big);
  // The file goes out with a Content-Length equal to its whole size, not in chunks. The empty file
  // is sent too, with length 0.
  EXPECT_FALSE(sent[0].chunked);
  EXPECT_EQ(sent[0].header("Content-Length"), std::to_string(big.size()));
  EXPECT_EQ(sent[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(sent[1].target, "/api/projects/my%2Fproj/releases/v1.0+rc/files/SHA256SUMS");
  EXPECT_EQ(sent[1].header("Content-Length"), "0");
}

// b's refusal ends the run with exit 1. a's sums line is already printed, and c is never sent.
TEST_F(UploadTest, StopsAtTheFirstFailingFile) {
  auto a = tmp.write("a.img", "first");
  auto b = tmp.write("b.img", "second");
  auto c = tmp.write("c.img", "third");
  portal.on("PUT", "/api/projects/p/releases/t/files/a.img", received);
  portal.on("PUT", "/api/projects/p/releases/t/files/b.img",
            portal_double::error(409, "  not in SHA256SUMS "));
  auto r = run({"projects", "upload", "p", "t", a.string(), b.string(), c.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(anySeconds(r.out), sha("first") + "  a.img  (0.0 MB in N s)\n");
  // The error names the path as given and the portal's text trimmed of spaces.
  EXPECT_EQ(r.err, "morvend projects upload: " + b.string() + ": not in SHA256SUMS\n");
  EXPECT_EQ(portal.requests().size(), 2u) << "the third file is not sent";
}

// Case "bad" answers with a wrong digest, and the client reports both values. The 404 with an
// empty body and the 502 HTML page reduce to status and reason phrase. The missing local file
// fails at open, so the "t" tag needs no handler.
TEST_F(UploadTest, FailureTexts) {
  auto f = tmp.write("f.bin", "payload");
  portal.on("PUT", "/api/projects/p/releases/bad/files/f.bin",
            portal_double::json(Json{{"sha256", std::string(64, '0')}}));
  portal.on("PUT", "/api/projects/p/releases/gone/files/f.bin", portal_double::text("", 404));
  portal.on("PUT", "/api/projects/p/releases/odd/files/f.bin",
            portal_double::text("<html>", 502, "text/html"));
  struct Case {
    std::string tag, file, err;
  } cases[] = {
      {"bad", f.string(),
       "morvend got checksum " + std::string(64, '0') + ", the file has " + sha("payload") +
           ": send it again"},
      {"gone", f.string(), "404 Not Found"},
      {"odd", f.string(), "502 Bad Gateway"},
      {"t", (tmp / "missing.bin").string(),
       "open " + (tmp / "missing.bin").string() + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = run({"projects", "upload", "p", c.tag, c.file});
    EXPECT_EQ(r.code, 1) << c.tag;
    EXPECT_EQ(r.err, "morvend projects upload: " + c.file + ": " + c.err + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// With no file given, usage exits 2. A token file that does not exist exits 1 before any request
// is made.
TEST_F(UploadTest, UsageAndMissingToken) {
  auto r = run({"projects", "upload", "p", "t"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "usage: morvend projects upload <project> <tag> <file>...\n");
  auto f = tmp.write("f.bin", "x");
  auto noToken = run({"projects", "upload", "p", "t", f.string()},
                     {.env = {{"MORVEND_TOKEN_FILE", (tmp / "none").string()}}});
  EXPECT_EQ(noToken.code, 1);
  EXPECT_TRUE(noToken.err.starts_with("morvend projects upload: no API token:")) << noToken.err;
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace

namespace {

// The receiver registered by receiveUploads answers with the digest of the stream but keeps no
// body. The file is 5 MiB plus 3 bytes, which prints as 5.0 MB.
TEST_F(UploadTest, TheDoublesStreamingReceiverAgreesWithTheClient) {
  std::string data(5 * 1048576 + 3, 'z');
  auto f = tmp.write("big.raw", data);
  portal.receiveUploads("/api/projects/p/");
  auto r = run({"projects", "upload", "p", "t", f.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(anySeconds(r.out), sha(data) + "  big.raw  (5.0 MB in N s)\n");
  ASSERT_EQ(portal.requests().size(), 1u);
  EXPECT_EQ(portal.requests()[0].body, "") << "the receiver keeps no body";
}

}  // namespace
