// The manual against the program: every command that the program's own usage
// texts name must have a section that `morvend help` finds, so the manual
// cannot fall behind the commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "harness/run.hpp"

using namespace morvend_test;

namespace {

bool literal(const std::string& t) {
  static const std::regex word("^[a-z][a-z0-9-]*$");
  return std::regex_match(t, word);
}

bool placeholder(const std::string& t) {
  static const std::regex slot("^<[^<>]*>$");
  return std::regex_match(t, slot);
}

// The leading literal words and <placeholders> of an alternative, without
// the placeholders at its end: "screenshot <file.png>" gives screenshot,
// "support <org> always" gives all three.
std::vector<std::string> commandPart(const std::vector<std::string>& alt) {
  std::vector<std::string> out;
  for (const auto& t : alt) {
    if (!literal(t) && !placeholder(t)) break;
    out.push_back(t);
  }
  while (!out.empty() && placeholder(out.back())) out.pop_back();
  return out;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// The commands that one usage line names. "runs show <id> | wait <id>" names
// runs show and runs wait; "vm <name> screenshot <file.png> | key <k>" names
// vm <name> screenshot and vm <name> key; in "orgs support <org> always | grant"
// the bar separates two values of one command.
std::vector<std::string> commandsOf(std::string_view line) {
  size_t lead = line.find_first_not_of(' ');
  if (lead == std::string_view::npos) return {};
  line.remove_prefix(lead);
  if (line.starts_with("usage: ")) line.remove_prefix(7);
  if (!line.starts_with("morvend ")) return {};
  line.remove_prefix(8);
  if (auto cut = line.find("  "); cut != std::string_view::npos) line = line.substr(0, cut);
  std::vector<std::vector<std::string>> alts(1);
  std::istringstream words{std::string(line)};
  int depth = 0;
  for (std::string w; words >> w;) {
    if (w == "|" && depth == 0) {
      alts.emplace_back();
      continue;
    }
    for (char c : w) depth += (c == '[' || c == '(') - (c == ']' || c == ')');
    alts.back().push_back(w);
  }
  std::vector<std::string> first = commandPart(alts[0]);
  if (first.empty()) return {};
  std::vector<std::string> prefix = {first[0]};
  size_t i = 1;
  while (i < alts[0].size() && placeholder(alts[0][i])) prefix.push_back(alts[0][i++]);
  std::vector<std::string> found = {joined(first)};
  bool choice = false;  // a word after a placeholder beyond the prefix: a value, not a sub-command
  for (size_t k = prefix.size(); k + 1 < first.size(); ++k)
    choice = choice || placeholder(first[k]);
  if (choice) return found;
  for (size_t a = 1; a < alts.size(); ++a) {
    auto own = commandPart(alts[a]);
    if (own.empty() || !literal(own[0])) continue;
    // "lab host <node> | lab storage <node> <storage>" repeats the command word.
    auto full = own[0] == prefix[0] ? std::vector<std::string>{} : prefix;
    full.insert(full.end(), own.begin(), own.end());
    found.push_back(joined(full));
  }
  return found;
}

TEST(UsageCommands, ReadsSubCommandsPlaceholdersAndValueChoices) {
  struct Case {
    std::string line;
    std::vector<std::string> commands;
  } cases[] = {
      {"  morvend runs show <id> | wait <id> | results <id> [--json] | evidence <id> <scenario> "
       "<file>",
       {"runs show", "runs wait", "runs results", "runs evidence"}},
      {"  morvend runs list | start <project> [ref] [--only a,b | --full] [--hold 30m]",
       {"runs list", "runs start"}},
      {"  morvend projects members <name> [add <login> | remove <login>] | permit <name> "
       "<vlans|internet|nin> on|off",
       {"projects members", "projects permit"}},
      {"usage: morvend vm <name> start|stop | screenshot <file.png> | usb plug <slot> (<size> | "
       "--file <img>) | wait (--state on|off | --serial REGEX)",
       {"vm", "vm <name> screenshot", "vm <name> usb plug", "vm <name> wait"}},
      {"  morvend orgs support <org> always | grant [--days N]   whether morvend's support reads "
       "its runs",
       {"orgs support <org> always"}},
      {"  morvend cache save <key> <path>... | restore <key> [dir] | list | drop <key>",
       {"cache save", "cache restore", "cache list", "cache drop"}},
      {"usage: morvend lab host <node> [key=value...] | lab storage <node> <storage> "
       "[key=value...]",
       {"lab host", "lab storage"}},
      {"  morvend mcp                         the CLI as an MCP server (stdio) for agents",
       {"mcp"}},
      {"  morvend settings [set key=value...] the global settings", {"settings"}},
      {"       morvend step end <name> PASS|FAIL", {"step end"}},
      {"  morvend support new <project> \"<title>\" [--run N]", {"support new"}},
      {"morvend: build-test-release pipeline and test lab", {}},
      {"with morvend secret <name>. Values are sealed", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(commandsOf(c.line), c.commands) << c.line;
}

// Every usage text the built program prints, gathered as the shell
// completions gather them.
std::string programUsageTexts() {
  TempDir dir;
  auto out = dir / "usage.txt";
  std::string cmd =
      "bash " MORVEND_SOURCE_DIR "/tools/collect_usage.sh " MORVEND_BIN " " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return readFile(out);
}

TEST(Manual, EveryCommandOfTheUsageTextsHasASectionThatHelpFinds) {
  // Prose in a usage text may start a line with "morvend" too ("morvend
  // attaches the run's state"): only the program's own command words count.
  std::set<std::string> commandWords;
  std::istringstream top(runMorvend({}).err);
  for (std::string line; std::getline(top, line);) {
    for (auto& c : commandsOf(line)) commandWords.insert(c.substr(0, c.find(' ')));
  }
  std::set<std::string> commands;
  std::istringstream texts(programUsageTexts());
  for (std::string line; std::getline(texts, line);) {
    for (auto& c : commandsOf(line)) {
      if (commandWords.contains(c.substr(0, c.find(' ')))) commands.insert(c);
    }
  }
  // The top usage text is always there; without these the reading went wrong.
  for (const char* known :
       {"version", "validate", "help", "runs wait", "runs start", "mcp", "vm <name> screenshot"}) {
    EXPECT_TRUE(commands.contains(known)) << known;
  }
  for (const auto& c : commands) {
    std::vector<std::string> args = {"help"};
    std::istringstream words(c);
    for (std::string w; words >> w;) args.push_back(w);
    auto r = runMorvend(args);
    std::string heading = "### `morvend " + c;
    bool found = r.code == 0 && r.out.starts_with(heading) && r.out.size() > heading.size() &&
                 (r.out[heading.size()] == ' ' || r.out[heading.size()] == '`');
    EXPECT_TRUE(found) << "no section in docs/morvend-cli.md for `morvend " << c
                       << "`: help printed\n"
                       << r.out << r.err;
  }
}

TEST(Manual, EveryCommandHeadingIsWellFormedAndFoundByItsOwnWords) {
  std::string manual = readFile(MORVEND_SOURCE_DIR "/docs/morvend-cli.md");
  std::istringstream lines(manual);
  int headings = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("### `morvend ")) continue;
    ++headings;
    std::string rest = line.substr(13);
    auto close = rest.find('`');
    ASSERT_NE(close, std::string::npos) << line;
    // The man page sets headings in double quotes.
    EXPECT_EQ(line.find('"'), std::string::npos) << line;
    std::string text = rest.substr(0, close);
    auto r = runMorvend({"help", text});
    EXPECT_EQ(r.code, 0) << line;
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_GT(headings, 50);
}

}  // namespace
