// `--help` and `-h` after a command's words, and `--version`: what people
// type out of habit gives the manual and the version, and never a portal call.
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class CommandHelpTest : public PortalTest {};

TEST_F(CommandHelpTest, HelpAfterACommandsWordsPrintsItsSectionAndCallsNothing) {
  const std::vector<std::vector<std::string>> words = {
      {"runs", "list"},  {"runs", "wait"}, {"runs"},     {"cache", "save"},
      {"step", "start"}, {"version"},      {"validate"},
  };
  for (const auto& w : words) {
    std::vector<std::string> helpArgs = {"help"};
    helpArgs.insert(helpArgs.end(), w.begin(), w.end());
    auto want = run(helpArgs);
    ASSERT_EQ(want.code, 0) << w[0];
    ASSERT_NE(want.out.find("### `morvend " + w[0]), std::string::npos) << w[0];
    for (const char* flag : {"--help", "-h"}) {
      auto args = w;
      args.push_back(flag);
      auto r = run(args);
      EXPECT_EQ(r.code, 0) << w[0] << " " << flag << ": " << r.err;
      EXPECT_EQ(r.out, want.out) << w[0] << " " << flag;
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_TRUE(portal.requests().empty()) << portal.requests().front().target;
}

TEST_F(CommandHelpTest, ElsewhereTheWordKeepsItsMeaning) {
  portal.on("GET", "/api/runs/12", portal_double::json(Json{{"id", 12}, {"status", "passed"}}));
  // Not the last word, or not after a command's words: the command runs as before.
  auto show = run({"runs", "show", "12", "--help"});
  EXPECT_EQ(portal.requests("GET", "/api/runs/12").size(), 1u) << show.err;
  auto middle = run({"runs", "--help", "list"});
  EXPECT_NE(middle.code, 0);
  EXPECT_EQ(middle.out.find("### `morvend runs list"), std::string::npos);
  // An unknown word stays unknown.
  auto unknown = run({"Runs", "--help"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_TRUE(unknown.err.starts_with("morvend: unknown command \"Runs\"")) << unknown.err;
  // help's own words: `help --help` is help's section.
  auto self = run({"help", "--help"});
  EXPECT_EQ(self.code, 0);
  EXPECT_TRUE(self.out.starts_with("### `morvend help")) << self.out;
}

TEST_F(CommandHelpTest, DashDashVersionIsTheVersionCommand) {
  portal.on("GET", "/dl/VERSION", portal_double::text("v0.0.1\n"));
  auto want = run({"version"});
  auto r = run({"--version"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, want.out);
  EXPECT_TRUE(r.out.starts_with("morvend v")) << r.out;
  EXPECT_NE(r.out.find("latest v0.0.1"), std::string::npos) << r.out;
}

}  // namespace
