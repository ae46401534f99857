/*
 * Finds a command's sections in the CLI manual by scanning its Markdown for headings that begin
 * with "### `morvend ". manualSection does the matching, helpFrom turns its result into output and
 * an exit code, and helpRequest runs the same match beforehand to decide whether a trailing --help
 * asks for the manual.
 */
#include "help/help.hpp"

#include "cli/addresses.hpp"
#include "cli/context.hpp"
#include "cli/gofmt.hpp"
#include "cli/text.hpp"
#include "cli/usage.hpp"
#include "help/docs.hpp"

namespace morvend {

namespace {

constexpr std::string_view headingStart = "### `morvend ";

// The command text of a command heading ("runs wait <id> [--output]"), or
// nothing when the line is not one.
std::optional<std::string_view> commandText(std::string_view line) {
  if (!line.starts_with(headingStart)) return std::nullopt;
  line.remove_prefix(headingStart.size());
  // Without a closing backtick, the rest of the line is taken.
  return line.substr(0, line.find('`'));
}

bool endsSection(std::string_view line) {
  return line.starts_with("## ") || line.starts_with("### ");
}

std::optional<std::string_view> embeddedManual() {
  for (const auto& doc : embeddedDocs()) {
    if (doc.name == "morvend-cli.md") return doc.text;
  }
  return std::nullopt;
}

}  // namespace

ManualHit manualSection(std::string_view md, std::string_view query) {
  std::string_view q = trimSpace(query);
  // A query that starts with the program name matches the same headings as one without it.
  if (q.starts_with("morvend ")) q.remove_prefix(8);
  std::vector<std::string> lines = split(md, '\n');
  ManualHit hit;
  std::string selected;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto r = commandText(lines[i]);
    if (!r) continue;
    if (r->find(q) != std::string_view::npos) hit.related.push_back("morvend " + std::string(*r));
    // The match must be whole words: "runs wait" matches "runs wait <id>", but "runs wai" does
    // not, because the next character must be a blank.
    bool whole = *r == q || (r->starts_with(q) && r->size() > q.size() && (*r)[q.size()] == ' ');
    if (!whole) continue;
    size_t end = i + 1;
    while (end < lines.size() && !endsSection(lines[end])) ++end;
    std::string section = join(std::vector<std::string>(lines.begin() + static_cast<long>(i),
                                                        lines.begin() + static_cast<long>(end)),
                               "\n");
    // A chapter's closing rule and the blank lines around it are not part of the command's text.
    while (!section.empty() && (section.back() == '\n' || section.back() == '-'))
      section.pop_back();
    selected += section + "\n\n";
  }
  // Once any section is selected, the related headings are dropped.
  if (!selected.empty()) return ManualHit{std::move(selected), {}};
  return hit;
}

int helpFrom(Context& ctx, std::optional<std::string_view> manual, const Words& words) {
  if (words.empty()) {
    out(ctx, usageText);
    return 0;
  }
  if (!manual) {
    out(ctx, usageText);
    return 1;
  }
  std::string query = join(words, " ");
  ManualHit hit = manualSection(*manual, query);
  if (!hit.text.empty()) {
    out(ctx, hit.text);
    return 0;
  }
  // Exit 2 only when nothing matched even as a substring; otherwise the matching headings are
  // listed with exit 0.
  if (hit.related.empty()) {
    err(ctx, "morvend help: no section on " + goQuote(query) +
                 "; all of it: " + std::string(manualAddress) + "\n");
    return 2;
  }
  std::string list = "sections:\n";
  for (const auto& h : hit.related) list += "  " + h + "\n";
  out(ctx, list);
  return 0;
}

int cmdHelp(Context& ctx, const Words& words) {
  return helpFrom(ctx, embeddedManual(), words);
}

std::optional<Words> helpRequest(const Words& args) {
  if (args.size() < 2 || (args.back() != "--help" && args.back() != "-h")) return std::nullopt;
  Words words(args.begin(), args.end() - 1);
  for (const auto& w : words) {
    // Joined with single blanks, such words could match a heading that the words themselves do not
    // spell.
    if (w.empty() || w.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
  }
  auto manual = embeddedManual();
  // Only a whole-word match counts, so a query that would only list related headings leaves --help
  // to the command.
  if (!manual || manualSection(*manual, join(words, " ")).text.empty()) return std::nullopt;
  return words;
}

}  // namespace morvend
