// Picking a family's sub-command from its table.
#include <gtest/gtest.h>

#include <string>

#include "cli/context.hpp"
#include "cli/sub_command.hpp"

namespace {

using morvend::atLeast;
using morvend::exactly;
using morvend::SubCommand;
using morvend::Words;

// The table is tried in order: the first entry whose word equals the first word exactly and whose
// form accepts the words after it runs, and its return becomes the code; with no match nothing
// runs and the result is nullopt.
TEST(SubCommand, TheFirstEntryWhoseWordAndFormFitRunsWithTheWordsAfterIt) {
  morvend::Context ctx;
  std::string ran;
  // Each handler records its tag, or "another context" if given a context other than ctx, then the
  // words after the sub-command, and returns how many there were.
  auto note = [&ran, &ctx](std::string tag) {
    return [&ran, &ctx, tag](morvend::Context& given, const Words& a) {
      ran = &given == &ctx ? tag : "another context";
      for (const auto& w : a) ran += " " + w;
      return static_cast<int>(a.size());
    };
  };
  // The two invitations entries share a word: one word after it picks the first, three with revoke
  // second pick the second, and three with another second word fit neither.
  const SubCommand table[] = {
      {"list", morvend::anyArgs, note("list")},
      {"show", exactly(1), note("show")},
      {"invitations", exactly(1), note("invitations")},
      {"invitations", [](const Words& a) { return a.size() == 3 && a[1] == "revoke"; },
       note("revoke")},
      {"gate", atLeast(2), note("gate")},
  };
  struct Case {
    Words words;
    std::optional<int> code;
    std::string ran;
  } cases[] = {
      {{"list"}, 0, "list"},
      {{"list", "x", "y"}, 2, "list x y"},
      {{"show", "a"}, 1, "show a"},
      {{"show"}, std::nullopt, ""},
      {{"show", "a", "b"}, std::nullopt, ""},
      {{"invitations", "o"}, 1, "invitations o"},
      {{"invitations", "o", "revoke", "7"}, 3, "revoke o revoke 7"},
      {{"invitations", "o", "keep", "7"}, std::nullopt, ""},
      {{"gate", "p"}, std::nullopt, ""},
      {{"gate", "p", "v1", "--wait"}, 3, "gate p v1 --wait"},
      {{"Show", "a"}, std::nullopt, ""},
      {{"--json", "list"}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  // "Show" does not match show, and a leading flag or an empty list finds no entry.
  for (const auto& c : cases) {
    ran.clear();
    std::string label = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(morvend::runSubCommand(ctx, table, c.words), c.code) << label;
    EXPECT_EQ(ran, c.ran) << label;
  }
}

// A start at or past the end gives an empty list rather than failing.
TEST(SubCommand, WordsFromStopsAtTheEnd) {
  Words w = {"a", "b", "c"};
  EXPECT_EQ(morvend::wordsFrom(w, 1), (Words{"b", "c"}));
  EXPECT_EQ(morvend::wordsFrom(w, 3), Words{});
  EXPECT_EQ(morvend::wordsFrom(w, 9), Words{});
}

}  // namespace
