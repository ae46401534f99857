// The help queries against a small manual that has every shape the search
// meets: grouping headings, deeper headings, a closing rule, a last section.
#include <gtest/gtest.h>

#include "cli/addresses.hpp"
#include "cli/usage.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"
#include "help/help.hpp"

using morvend::helpFrom;
using morvend::manualSection;
using morvend_test::CapturedIo;

namespace {

// The sample manual holds a grouping heading with no command, a section ended by the next heading
// with no blank line before it, a heading whose first word only starts with runs, and closing
// rules of two lengths.
const std::string manual =
    "# morvend\n"
    "\n"
    "## Runs\n"
    "\n"
    "### `morvend runs wait <id> [--output]` (also `morvend runs watch`)\n"
    "\n"
    "Waits.\n"
    "\n"
    "#### Exit codes\n"
    "\n"
    "0 passed.\n"
    "\n"
    "### `morvend runs watch <id>`\n"
    "\n"
    "Follows.\n"
    "\n"
    "---\n"
    "\n"
    "## Runner\n"
    "\n"
    "### Steps and checks\n"
    "\n"
    "Grouping text.\n"
    "\n"
    "### `morvend step start <name>`\n"
    "\n"
    "Opens a step.\n"
    "### `morvend runs-like thing`\n"
    "\n"
    "Not under runs.\n"
    "\n"
    "### `morvend cache list`\n"
    "\n"
    "Lists.\n"
    "\n"
    "-----\n"
    "\n";

// The deeper #### heading stays inside the section, since only headings of level 2 or 3 end one.
const std::string waitSection =
    "### `morvend runs wait <id> [--output]` (also `morvend runs watch`)\n"
    "\n"
    "Waits.\n"
    "\n"
    "#### Exit codes\n"
    "\n"
    "0 passed.\n"
    "\n";

// The --- rule and the blank lines around it are dropped, leaving one empty line at the end.
const std::string watchSection = "### `morvend runs watch <id>`\n\nFollows.\n\n";

// For step, the manual's "Opens a step." line runs straight into the next heading, yet the
// expected text ends with an empty line, so the search adds one.
TEST(ManualSection, SelectsWholeCommandsAndLeadingParts) {
  struct Case {
    std::string query;
    std::string text;
  } cases[] = {
      // A whole command: its section up to the next heading of level 2 or 3,
      // deeper headings included, ended by one empty line.
      {"runs wait", waitSection},
      {"morvend runs wait", waitSection},
      {"  runs wait \n", waitSection},
      {"runs wait <id> [--output]", waitSection},
      // A closing rule and blank lines go; sections in manual order.
      {"runs watch", watchSection},
      {"runs", waitSection + watchSection},
      {"step", "### `morvend step start <name>`\n\nOpens a step.\n\n"},
      {"cache list", "### `morvend cache list`\n\nLists.\n\n"},
  };
  // A whole command matched, so no list of related headings comes with the text.
  for (const auto& c : cases) {
    auto hit = manualSection(manual, c.query);
    EXPECT_EQ(hit.text, c.text) << c.query;
    EXPECT_TRUE(hit.related.empty()) << c.query;
  }
}

// run is only part of the word runs, so no section is chosen; the related list holds each matching
// heading's text between its backticks, in manual order, runs-like thing included.
TEST(ManualSection, PartsOfWordsGiveOnlyTheRelatedHeadings) {
  auto hit = manualSection(manual, "run");
  EXPECT_EQ(hit.text, "");
  EXPECT_EQ(hit.related,
            (std::vector<std::string>{"morvend runs wait <id> [--output]",
                                      "morvend runs watch <id>", "morvend runs-like thing"}));
  // What follows the closing backtick is not part of the command text, and
  // grouping headings are never found.
  EXPECT_EQ(manualSection(manual, "also").related, std::vector<std::string>{});
  // Steps and checks has no backticked command, so it is never a candidate.
  EXPECT_EQ(manualSection(manual, "Steps").related, std::vector<std::string>{});
  EXPECT_EQ(manualSection(manual, "nothing here").text, "");
  // An empty manual yields no text rather than failing.
  EXPECT_EQ(manualSection("", "runs").text, "");
}

// The three outcomes of helpFrom: a whole match prints its section with code 0; partial matches
// print a sections list with code 0; no match writes to standard error with code 2, the words
// joined by spaces, quoted, with the tab escaped.
TEST(HelpCommand, PrintsSectionsListsOrTheManualsAddress) {
  struct Case {
    morvend::Words words;
    int code;
    std::string out, err;
  } cases[] = {
      {{"runs", "watch"}, 0, watchSection, ""},
      {{"run"},
       0,
       "sections:\n  morvend runs wait <id> [--output]\n  morvend runs watch <id>\n  morvend "
       "runs-like thing\n",
       ""},
      {{"no", "such\tthing"},
       2,
       "",
       "morvend help: no section on \"no such\\tthing\"; all of it: " +
           std::string(morvend::manualAddress) + "\n"},
  };
  for (const auto& c : cases) {
    CapturedIo io;
    morvend::Context ctx;
    ctx.io = io.streams();
    EXPECT_EQ(helpFrom(ctx, manual, c.words), c.code);
    EXPECT_EQ(io.out(), c.out);
    EXPECT_EQ(io.err(), c.err);
  }
}

// No words print the usage text with code 0; a missing manual prints it too but returns 1.
TEST(HelpCommand, WithoutWordsOrWithoutAManualPrintsTheUsageText) {
  {
    CapturedIo io;
    morvend::Context ctx;
    ctx.io = io.streams();
    EXPECT_EQ(helpFrom(ctx, manual, {}), 0);
    EXPECT_EQ(io.out(), morvend::usageText);
  }
  {
    CapturedIo io;
    morvend::Context ctx;
    ctx.io = io.streams();
    EXPECT_EQ(helpFrom(ctx, std::nullopt, {"runs"}), 1);
    EXPECT_EQ(io.out(), morvend::usageText);
  }
}

// Through the built binary: each of the three help words prints the usage on standard output with
// code 0, while no arguments at all print it on standard error with code 2.
TEST(HelpCommand, AllThreeWordsReachItAndOnlyItPrintsTheUsageOnStdout) {
  for (std::string word : {"help", "-h", "--help"}) {
    auto r = morvend_test::runMorvend({word});
    EXPECT_EQ(r.code, 0) << word;
    EXPECT_EQ(r.out, morvend::usageText) << word;
    EXPECT_EQ(r.err, "") << word;
  }
  auto bare = morvend_test::runMorvend({});
  EXPECT_EQ(bare.code, 2);
  EXPECT_EQ(bare.err, morvend::usageText);
  auto none = morvend_test::runMorvend({"help", "zzz-no-such-command"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "morvend help: no section on \"zzz-no-such-command\"; all of it: " +
                          std::string(morvend::manualAddress) + "\n");
}

}  // namespace
