#include "lsp/diagnostics.hpp"

#include <charconv>

#include "project/load.hpp"
#include "project/validate.hpp"

namespace morvend {

namespace {

constexpr int errorSeverity = 1;

Json positionJson(Position p) {
  return Json{{"line", p.line}, {"character", p.character}};
}

Json diagnostic(Position start, Position end, std::string message) {
  return Json{{"range", {{"start", positionJson(start)}, {"end", positionJson(end)}}},
              {"severity", errorSeverity},
              {"source", "morvend"},
              {"message", std::move(message)}};
}

// The line's content, leading blanks and the line end left out.
Json wholeLine(const LineIndex& lines, size_t i, Encoding enc) {
  std::string_view l = lines.line(i);
  size_t first = l.find_first_not_of(" \t");
  if (first == std::string_view::npos) first = l.size();
  size_t last = l.find_last_not_of(" \t");
  last = last == std::string_view::npos ? first : last + 1;
  int line = static_cast<int>(i);
  return diagnostic({line, charactersOf(l, first, enc)}, {line, charactersOf(l, last, enc)}, "");
}

// The bytes of the scalar written at `at`: a quoted one up to its closing
// quote, a plain one as long as its text; 0 when that cannot be told on
// its own line.
size_t scalarLength(std::string_view line, size_t at, const project::Node& n) {
  std::string_view rest = line.substr(at);
  if (rest.empty()) return 0;
  char q = rest[0];
  if (q == '"' || q == '\'') {
    for (size_t i = 1; i < rest.size(); ++i) {
      if (q == '"' && rest[i] == '\\') {
        ++i;
      } else if (rest[i] == q) {
        if (q == '\'' && i + 1 < rest.size() && rest[i + 1] == '\'') {
          ++i;  // '' is a quote inside single quotes
          continue;
        }
        return i + 1;
      }
    }
    return 0;
  }
  return rest.starts_with(n.text) ? n.text.size() : 0;
}

// The diagnostic of a problem: over the key (or list item) of the deepest
// segment of its path that the file has, else over its whole line.
Json problemDiagnostic(const project::Problem& p, const project::Tree* tree,
                       const LineIndex& lines, Encoding enc) {
  size_t line = p.line > 0 ? static_cast<size_t>(p.line - 1) : 0;
  Json d = wholeLine(lines, line, enc);
  d["message"] = p.path + ": " + p.msg;  // what validate prints after "line N: "
  if (!tree || p.node == project::Node::none) return d;
  const project::Node& n = tree->at(p.node);
  if (n.offset == project::Node::none || lines.lineOf(n.offset) != line) return d;
  std::string_view l = lines.line(line);
  size_t from = n.offset - lines.start(line);
  size_t length = n.kind == project::Node::Kind::scalar ? scalarLength(l, from, n) : 0;
  if (length == 0) return d;  // a block or flow collection: its line
  int li = static_cast<int>(line);
  d["range"] = {{"start", positionJson({li, charactersOf(l, from, enc)})},
                {"end", positionJson({li, charactersOf(l, from + length, enc)})}};
  return d;
}

// The line a load error names first ("yaml: line 3: ...", "line 3: ..."),
// from 1; 0 when it names none.
int errorLine(std::string_view text) {
  size_t at = text.find("line ");
  while (at != std::string_view::npos) {
    int line = 0;
    const char* begin = text.data() + at + 5;
    auto [end, ec] = std::from_chars(begin, text.data() + text.size(), line);
    if (ec == std::errc() && end != begin && line > 0) return line;
    at = text.find("line ", at + 1);
  }
  return 0;
}

}  // namespace

Json diagnosticsOf(std::string_view text, Encoding enc) {
  LineIndex lines(text);
  Json out = Json::array();
  if (text.size() > project::projectFileMax) {
    Json d = wholeLine(lines, 0, enc);
    d["message"] = "over 32 MiB, too large for a project file";
    out.push_back(std::move(d));
    return out;
  }
  project::Checked c = project::checkText(text);
  if (!c.file) {
    int line = errorLine(c.file.error().text);
    Json d = wholeLine(lines, line > 0 ? static_cast<size_t>(line - 1) : 0, enc);
    d["message"] = c.file.error().text;
    out.push_back(std::move(d));
    return out;
  }
  const project::Tree* tree = c.file->root.get();
  for (const auto& p : c.problems) out.push_back(problemDiagnostic(p, tree, lines, enc));
  return out;
}

}  // namespace morvend
