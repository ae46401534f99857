#include "lsp/place.hpp"

#include <cctype>

namespace morvend {

namespace {

bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
         c == '/' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Follows the flow collections of a value up to a byte: each "[" adds a
// list item, each "{" a mapping whose "key:" then adds the key.
class FlowScan {
 public:
  explicit FlowScan(std::vector<std::string> base) : path_(std::move(base)) {}

  Cursor scan(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"' || c == '\'') {
        size_t close = s.find(c, i + 1);
        if (close == std::string_view::npos) break;  // the cursor is inside it
        i = close;
      } else if (c == '[' || c == '{') {
        open(c);
      } else if ((c == ']' || c == '}') && !frames_.empty()) {
        close();
      } else if (c == ',' && !frames_.empty()) {
        dropKey();
      } else if (c == ':' && inMap() && !key_ && (i + 1 == s.size() || s[i + 1] == ' ')) {
        takeKey(s, i);
      } else if (c == '#' && (i == 0 || s[i - 1] == ' ')) {
        break;  // a comment: the place is that of its start
      }
    }
    Cursor p;
    p.path = path_;
    p.kind = inMap() && !key_ ? Cursor::Kind::key : Cursor::Kind::value;
    return p;
  }

 private:
  struct Frame {
    char kind;
    size_t depth;  // path_'s size when it opened
  };

  bool inMap() const { return !frames_.empty() && frames_.back().kind == '{'; }

  void open(char c) {
    frames_.push_back({c, path_.size()});
    key_ = false;
    if (c == '[') path_.push_back("-");
  }
  void close() {
    path_.resize(frames_.back().depth);
    frames_.pop_back();
    // What closed was the value of the enclosing map's key, if any.
    key_ = inMap() && path_.size() > frames_.back().depth;
  }
  void dropKey() {
    path_.resize(frames_.back().depth + (frames_.back().kind == '[' ? 1 : 0));
    key_ = false;
  }
  void takeKey(std::string_view s, size_t colon) {
    size_t from = colon;
    while (from > 0 && s[from - 1] != '{' && s[from - 1] != ',') --from;
    std::string_view k = s.substr(from, colon - from);
    while (!k.empty() && (k.front() == ' ' || k.front() == '\t')) k.remove_prefix(1);
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.remove_suffix(1);
    if (k.size() >= 2 && (k.front() == '"' || k.front() == '\'') && k.back() == k.front()) {
      k = k.substr(1, k.size() - 2);
    }
    path_.emplace_back(k);
    key_ = true;
  }

  std::vector<std::string> path_;
  std::vector<Frame> frames_;
  bool key_ = false;  // the map being read has its key: a value follows
};

}  // namespace

Word wordAt(std::string_view line, size_t at) {
  Word w{std::min(at, line.size()), std::min(at, line.size())};
  while (w.from > 0 && wordChar(line[w.from - 1])) --w.from;
  while (w.to < line.size() && wordChar(line[w.to])) ++w.to;
  return w;
}

Cursor cursorAt(const LineIndex& text, const Outline& outline, size_t line, size_t at) {
  if (line >= outline.size()) return Cursor{Cursor::Kind::key, {}};
  const OutlineLine& o = outline.at(line);
  std::string_view l = text.line(line);
  at = std::min(at, l.size());
  if (!o.content || at <= o.indent) {
    return Cursor{Cursor::Kind::key, outline.parentsAt(line, at)};
  }
  if (at < o.column) return Cursor{Cursor::Kind::key, outline.parents(line)};
  std::vector<std::string> parents = outline.parents(line);
  if (!o.key.empty()) {
    size_t colon = l.rfind(':', o.valueAt == 0 ? 0 : o.valueAt - 1);
    if (at <= colon) return Cursor{Cursor::Kind::key, parents};
    parents.push_back(o.key);
    return FlowScan(parents).scan(l.substr(o.valueAt, at > o.valueAt ? at - o.valueAt : 0));
  }
  std::string_view rest = l.substr(o.column, at - o.column);
  if (rest.starts_with('[') || rest.starts_with('{')) return FlowScan(parents).scan(rest);
  // A bare word: on a list item, the item's value (or, in a list of
  // mappings, a key being typed); elsewhere a key being typed.
  if (!o.dashes.empty()) return Cursor{Cursor::Kind::value, parents};
  return Cursor{Cursor::Kind::key, parents};
}

}  // namespace morvend
