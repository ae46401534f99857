#include "usage_grammar.hpp"

#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace morvend_tools {

namespace {

bool literal(const std::string& t) {
  static const std::regex word("^[a-z][a-z0-9-]*$");
  return std::regex_match(t, word);
}

std::vector<std::string> tokens(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// Splits the words after the command at "|" words that stand outside brackets.
std::vector<std::vector<std::string>> alternatives(const std::vector<std::string>& words) {
  std::vector<std::vector<std::string>> alts(1);
  int depth = 0;
  for (const auto& w : words) {
    if (w == "|" && depth == 0) {
      alts.emplace_back();
      continue;
    }
    for (char c : w) depth += (c == '[') - (c == ']');
    alts.back().push_back(w);
  }
  return alts;
}

void addFlags(Grammar& g, const std::string& key, const std::vector<std::string>& words) {
  static const std::regex flag("--[a-z0-9][a-z0-9-]*");
  for (const auto& w : words) {
    for (std::sregex_iterator it(w.begin(), w.end(), flag), end; it != end; ++it) {
      g.flags[key].insert(it->str());
    }
  }
}

// The words after "morvend " of a line that names a command, or nothing.
std::optional<std::string_view> commandLine(std::string_view line) {
  auto at = line.find("morvend ");
  if (at == std::string_view::npos) return std::nullopt;
  auto lead = line.find_first_not_of(' ');
  bool usage = line.substr(lead).starts_with("usage: morvend ");
  if (lead != at && !usage) return std::nullopt;
  return line.substr(at + 8);
}

// Lines indented deeper than a usage text's own lines continue the line
// above; where one starts with "morvend" it is prose ("morvend attaches the
// run's state"), so only the top text's lines and "usage:" lines bring in
// command words.
bool bringsCommandWord(std::string_view line) {
  auto lead = line.find_first_not_of(' ');
  return lead <= 2 || line.substr(lead).starts_with("usage: ");
}

void readLine(Grammar& g, std::string_view line, const std::set<std::string>& known) {
  auto rest = commandLine(line);
  if (!rest) return;
  line = *rest;
  if (auto cut = line.find("  "); cut != std::string_view::npos) line = line.substr(0, cut);
  auto words = tokens(line);
  if (words.empty() || !literal(words[0]) || !known.contains(words[0])) return;
  const std::string cmd = words[0];
  g.commands.insert(cmd);
  words.erase(words.begin());
  for (auto& alt : alternatives(words)) {
    if (alt.empty()) continue;
    // "list|new|show" names several sub-commands at once.
    std::string first = alt[0];
    bool subs = true;
    std::vector<std::string> names;
    std::stringstream parts(first);
    for (std::string p; std::getline(parts, p, '|');) {
      subs = subs && literal(p);
      names.push_back(p);
    }
    if (!subs || names.empty()) {
      addFlags(g, cmd, alt);
      continue;
    }
    for (const auto& n : names) {
      g.subs[cmd].insert(n);
      addFlags(g, cmd + " " + n, alt);
    }
  }
}

}  // namespace

std::vector<std::string_view> lines(std::string_view texts) {
  std::vector<std::string_view> all;
  size_t start = 0;
  while (start < texts.size()) {
    size_t end = texts.find('\n', start);
    if (end == std::string_view::npos) end = texts.size();
    all.push_back(texts.substr(start, end - start));
    start = end + 1;
  }
  return all;
}

Grammar readUsage(std::string_view texts) {
  std::set<std::string> known;
  for (auto line : lines(texts)) {
    auto rest = commandLine(line);
    if (!rest || !bringsCommandWord(line)) continue;
    auto words = tokens(rest->substr(0, rest->find("  ")));
    if (!words.empty() && literal(words[0])) known.insert(words[0]);
  }
  Grammar g;
  for (auto line : lines(texts)) readLine(g, line, known);
  return g;
}

}  // namespace morvend_tools
