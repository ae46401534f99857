#include "lsp/diagnostics.hpp"

#include <charconv>

#include "cli/go_printf.hpp"
#include "cli/json.hpp"
#include "cli/read_file.hpp"
#include "project/validate.hpp"

namespace morvend {

namespace {

struct Range {
  int line = 0;
  int from = 0;
  int to = 0;
};

// One diagnostic, an error from morvend, as JSON text.
void write(std::string& out, Range r, std::string_view message) {
  if (out.size() > 1) out += ',';
  out +=
      goSprintf(R"({"range":{"start":{"line":%d,"character":%d},"end":{"line":%d,"character":%d}},)"
                R"("severity":1,"source":"morvend","message":)",
                r.line, r.from, r.line, r.to);
  out += writeJson(Json(message));
  out += '}';
}

// The line's content, leading blanks and the line end left out.
Range wholeLine(const LineIndex& lines, size_t i, Encoding enc) {
  std::string_view l = lines.line(i);
  size_t first = l.find_first_not_of(" \t");
  if (first == std::string_view::npos) first = l.size();
  size_t last = l.find_last_not_of(" \t");
  last = last == std::string_view::npos ? first : last + 1;
  return {static_cast<int>(i), charactersOf(l, first, enc), charactersOf(l, last, enc)};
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

// Where a problem is shown: over the key (or list item) of the deepest
// segment of its path that the file has, else over its whole line.
Range problemRange(const project::Problem& p, const project::Tree* tree, const LineIndex& lines,
                   Encoding enc) {
  size_t line = p.line > 0 ? static_cast<size_t>(p.line - 1) : 0;
  Range whole = wholeLine(lines, line, enc);
  if (!tree || p.node == project::Node::none) return whole;
  const project::Node& n = tree->at(p.node);
  if (n.offset == project::Node::none || lines.lineOf(n.offset) != line) return whole;
  std::string_view l = lines.line(line);
  size_t from = n.offset - lines.start(line);
  size_t length = n.kind == project::Node::Kind::scalar ? scalarLength(l, from, n) : 0;
  if (length == 0) return whole;  // a block or flow collection: its line
  return {whole.line, charactersOf(l, from, enc), charactersOf(l, from + length, enc)};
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

std::optional<std::string> diagnosticsOf(std::string_view text, Encoding enc,
                                         const std::stop_token& stop) {
  LineIndex lines(text);
  std::string out = "[";
  if (text.size() > projectFileMax) {
    write(out, wholeLine(lines, 0, enc), "over 32 MiB, too large for a project file");
    return out + "]";
  }
  project::Checked c = project::checkText(text, stop);
  if (stop.stop_requested()) return std::nullopt;
  if (!c.file) {
    int line = errorLine(c.file.error().text);
    write(out, wholeLine(lines, line > 0 ? static_cast<size_t>(line - 1) : 0, enc),
          c.file.error().text);
    return out + "]";
  }
  const project::Tree* tree = c.file->root.get();
  out.reserve(c.problems.size() * 200);
  for (const auto& p : c.problems) {
    // What validate prints after "line N: ".
    write(out, problemRange(p, tree, lines, enc), p.path + ": " + p.msg);
  }
  return out + "]";
}

std::string diagnosticAtStart(std::string_view message) {
  std::string out = "[";
  write(out, Range{}, message);
  return out + "]";
}

}  // namespace morvend
