// The token goes into a header line: one that holds a line break would end
// that line and smuggle in headers (or a whole request) of its own. The token
// file is the user's, MORVEND_TOKEN the run's; both are checked before
// anything is sent, and the file is never read past a size no token has.
#include <filesystem>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class TokenTest : public PortalTest {
 protected:
  TokenTest() {
    portal.on("GET", "/api/runs", portal_double::json(Json{{"runs", Json::array()}}));
    portal.on("GET", "/run/env?scenario=boot", portal_double::text("{}"));
  }
  std::string tokenFile() const { return (tmp / "token").string(); }
};

const std::string fileProblem =
    ": the token holds a control character; the file must hold the token alone\n";
const std::string envProblem =
    "MORVEND_TOKEN: the token holds a control character; it must hold the run's token alone\n";

TEST_F(TokenTest, AControlCharacterInsideTheTokenIsRefusedBeforeAnythingIsSent) {
  tmp.write("d/a", "a");
  const std::string injected[] = {
      "abc\r\nX-Injected: yes",
      "abc\nX-Injected: yes",
      "abc\r\n\r\nGET /api/runs HTTP/1.1\r\nHost: x",
      "ab\tc",
      "ab\x7f"
      "c",
      std::string("ab\0c", 4),
  };
  // Where the run's token goes: JSON and raw requests, and the streams.
  const std::vector<std::vector<std::string>> runnerCommands = {
      {"env"},
      {"watch", "on", "p"},
      {"cache", "restore", "k", "out"},
      {"cache", "save", "k", "d"},
      {"release-asset", "v1", "f.bin"},
      {"vm", "box", "serial"},
  };
  for (const auto& bad : injected) {
    SCOPED_TRACE(testing::PrintToString(bad));
    tmp.write("token", "  " + bad + "\n");
    auto r = run({"runs", "list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "morvend runs: token file " + tokenFile() + fileProblem);
    if (bad.find('\0') != std::string::npos) continue;  // no variable holds one
    for (const auto& args : runnerCommands) {
      auto e = run(args, {.env = {{"MORVEND_TOKEN", bad}}, .cwd = tmp.path().string()});
      EXPECT_EQ(e.code, 1) << args[0];
      EXPECT_TRUE(e.err.ends_with(": " + envProblem)) << e.err;
    }
  }
  EXPECT_TRUE(portal.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(tmp / "out"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "f.bin.part"));
}

TEST_F(TokenTest, WhiteSpaceAtTheEndsIsTrimmedFromBothSources) {
  tmp.write("token", " \t tok-9 \r\n\n");
  EXPECT_EQ(run({"runs", "list"}).code, 0);
  auto r = run({"env"}, {.env = {{"MORVEND_TOKEN", " run-9\r\n"}}});
  EXPECT_EQ(r.code, 0) << r.err;
  auto reqs = portal.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok-9");
  EXPECT_EQ(reqs[1].header("Authorization"), "Bearer run-9");
  // Only white space is no token: as an unset variable.
  auto blank = run({"env"}, {.env = {{"MORVEND_TOKEN", " \n"}}});
  EXPECT_EQ(blank.code, 1);
  EXPECT_EQ(blank.err,
            "morvend env: MORVEND_API and MORVEND_TOKEN are not set (runner commands work inside "
            "a run)\n");
  EXPECT_EQ(portal.requests().size(), 2u);
}

TEST_F(TokenTest, AFileLargerThanAnyTokenIsRefusedWithoutReadingItWhole) {
  auto big = tmp.write("big", std::string(64 * 1024 + 1, 'a'));
  for (const std::string& path : {big.string(), std::string("/dev/zero")}) {
    RunOptions o;
    o.env = {{"MORVEND_TOKEN_FILE", path}};
    o.timeoutSeconds = 60;
    auto r = run({"runs", "list"}, o);
    EXPECT_EQ(r.code, 1) << path;
    EXPECT_EQ(r.err, "morvend runs: token file " + path +
                         ": larger than 64 KiB; the file must hold the token alone\n");
  }
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
