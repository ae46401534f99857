// `runs evidence` where the environment or the words are out of the
// ordinary: it ends with its own error line, never with a crash, and never
// downloads without the stall limit it was given.
#include "harness/run.hpp"

using namespace morvend_test;

namespace {

class EvidenceEnv : public PortalTest {};

// A TMPDIR that does not exist, or that names a plain file, makes the command fail with exit 1 and
// an empty stdout. The error quotes the template path it tried to open under that folder. The last
// run serves the same file with a usable TMPDIR, which shows the failures come from the folder
// alone.
TEST_F(EvidenceEnv, AnUnusableTemporaryFolderIsAnError) {
  portal.serveFile("/api/runs/25/evidence/boot/serial.log", {"log\n"});
  std::string aFile = tmp.write("plain", "x").string();
  struct Case {
    std::string tmpdir;
    std::string err;
  } cases[] = {
      {(tmp / "missing").string(), "morvend runs evidence: open " + (tmp / "missing").string() +
                                       "/morvend-evidence-XXXXXX: no such file or directory\n"},
      {aFile,
       "morvend runs evidence: open " + aFile + "/morvend-evidence-XXXXXX: not a directory\n"},
  };
  for (const auto& c : cases) {
    // Without -o the download goes to stdout, which is the case that stages its bytes through a
    // file under TMPDIR.
    auto r = run({"runs", "evidence", "25", "boot", "serial.log"}, {.env = {{"TMPDIR", c.tmpdir}}});
    EXPECT_EQ(r.code, 1) << c.tmpdir;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  auto fine = run({"runs", "evidence", "25", "boot", "serial.log"},
                  {.env = {{"TMPDIR", tmp.path().string()}}});
  EXPECT_EQ(fine.code, 0) << fine.err;
  EXPECT_EQ(fine.out, "log\n");
}

// 9223372036 is the largest value taken, as the last run shows. One more than that, a 20-digit
// value, and anything below 1 are all refused with exit 1.
TEST_F(EvidenceEnv, AStallBeyondTheClocksRangeIsRefused) {
  portal.serveFile("/api/runs/25/evidence/boot/serial.log", {"log\n"});
  struct Case {
    std::string stall;
    std::string err;
  } cases[] = {
      {"9223372037", "morvend runs evidence: --stall: seconds, at most 9223372036\n"},
      {"99999999999999999999", "morvend runs evidence: --stall: seconds, at most 9223372036\n"},
      {"-99999999999999999999", "morvend runs evidence: --stall: seconds, at least 1\n"},
      {"0", "morvend runs evidence: --stall: seconds, at least 1\n"},
  };
  for (const auto& c : cases) {
    auto r = run({"runs", "evidence", "25", "boot", "serial.log", "--stall", c.stall});
    EXPECT_EQ(r.code, 1) << c.stall;
    EXPECT_EQ(r.err, c.err);
  }
  // None of the refused values reached the double, so the stall is checked before any request goes
  // out.
  EXPECT_TRUE(portal.requests().empty());
  auto longest = run({"runs", "evidence", "25", "boot", "serial.log", "--stall", "9223372036"});
  EXPECT_EQ(longest.code, 0) << longest.err;
  EXPECT_EQ(longest.out, "log\n");
}

}  // namespace
