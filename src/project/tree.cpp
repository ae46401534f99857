#include "project/tree.hpp"

#include <libfyaml.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "project/encoding.hpp"
#include "project/quoted.hpp"

#include "cli/go_printf.hpp"

namespace morvend::project {

namespace {

struct ParserFree {
  void operator()(fy_parser* p) const { fy_parser_destroy(p); }
};
struct DiagFree {
  void operator()(fy_diag* d) const { fy_diag_destroy(d); }
};
using ParserPtr = std::unique_ptr<fy_parser, ParserFree>;
using DiagPtr = std::unique_ptr<fy_diag, DiagFree>;

// An event that goes back to the parser when it leaves scope.
class Event {
 public:
  Event(fy_parser* p, fy_event* e) : p_(p), e_(e) {}
  ~Event() {
    if (e_) fy_parser_event_free(p_, e_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  fy_event* operator->() const { return e_; }
  explicit operator bool() const { return e_ != nullptr; }
  fy_event* get() const { return e_; }

 private:
  fy_parser* p_;
  fy_event* e_;
};

std::string_view tokenText(fy_token* t) {
  if (!t) return {};
  size_t len = 0;
  const char* s = fy_token_get_text(t, &len);
  return s ? std::string_view(s, len) : std::string_view();
}

bool isNullWord(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// Diagnostics are collected, not printed: the loader reports the first one.
DiagPtr quietDiag() {
  fy_diag_cfg cfg;
  fy_diag_cfg_default(&cfg);
  cfg.fp = nullptr;
  cfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
  cfg.colorize = false;
  DiagPtr diag(fy_diag_create(&cfg));
  if (diag) fy_diag_set_collect_errors(diag.get(), true);
  return diag;
}

std::string firstError(fy_diag* diag, int fallbackLine) {
  void* it = nullptr;
  while (fy_diag_error* e = fy_diag_errors_iterate(diag, &it)) {
    if (e->type != FYET_ERROR) continue;
    std::string_view msg = e->msg ? e->msg : "syntax error";
    return goSprintf("yaml: line %d: %s", e->line, msg);
  }
  return goSprintf("yaml: line %d: syntax error", fallbackLine);
}

}  // namespace

// Builds the tree from the parser's events. Only the first document becomes
// nodes; the documents after it are parsed too, so that a syntax error
// anywhere in the file is reported, but only their anchors are remembered.
class TreeBuilder {
 public:
  TreeBuilder(Tree& tree, std::string_view text) : tree_(tree), text_(text) {}

  // Takes one event; an alias to an anchor not defined before it fails, and
  // so does a node past the limit.
  Status take(fy_event* e) {
    Status st = node(e);
    if (full_) {
      const fy_mark* mark = fy_event_start_mark(e);
      return fail(goSprintf("yaml: line %v: more than %v nodes, far more than a project file has",
                            mark ? mark->line + 1 : emptyLine(), Tree::nodesMax));
    }
    if (const fy_mark* end = fy_event_end_mark(e)) lastEnd_ = *end;
    return st;
  }

 private:
  Status node(fy_event* e) {
    switch (e->type) {
      case FYET_DOCUMENT_START:
        anchors_.clear();
        return documentStart(e);
      case FYET_DOCUMENT_END:
        ++documents_;
        break;
      case FYET_SCALAR:
        scalar(e);
        break;
      case FYET_ALIAS:
        return alias(e);
      case FYET_SEQUENCE_START:
        open_.push_back(add(Node::Kind::sequence, e, e->sequence_start.anchor));
        break;
      case FYET_MAPPING_START:
        open_.push_back(add(Node::Kind::mapping, e, e->mapping_start.anchor));
        break;
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END:
        open_.pop_back();
        break;
      default:
        break;
    }
    return {};
  }

  bool building() const { return documents_ == 0; }

  // Directives belong to an explicit document: the parser takes content
  // right after them as a document of its own, which YAML does not allow.
  Status documentStart(fy_event* e) {
    fy_document_state* state = e->document_start.document_state;
    if (!e->document_start.implicit || !state) return {};
    if (fy_document_state_version_explicit(state) || fy_document_state_tags_explicit(state)) {
      const fy_mark* mark = fy_event_start_mark(e);
      return fail(goSprintf("yaml: line %v: directives must be followed by a document start (---)",
                            mark ? mark->line + 1 : emptyLine()));
    }
    return {};
  }

  void scalar(fy_event* e) {
    const auto& s = e->scalar;
    std::string quoted;
    std::string_view value;
    if (fy_token_scalar_style(s.value) == FYSS_SINGLE_QUOTED) {
      quoted = singleQuoted(source(s.value));
      value = quoted;
    } else if (fy_token_scalar_style(s.value) == FYSS_DOUBLE_QUOTED) {
      quoted = doubleQuoted(source(s.value));
      value = quoted;
    } else {
      value = tokenText(s.value);
    }
    bool plain = fy_token_scalar_style(s.value) == FYSS_PLAIN && s.tag == nullptr;
    if (plain && isNullWord(value)) {
      add(Node::Kind::null, e, s.anchor);
      return;
    }
    uint32_t i = add(Node::Kind::scalar, e, s.anchor);
    if (i == Node::none) return;
    Node& n = tree_.nodes_[i];
    n.text = value;
    n.plain = plain;
    n.strTag = s.tag && tokenText(s.tag) == "tag:yaml.org,2002:str";
  }

  Status alias(fy_event* e) {
    std::string_view name = tokenText(e->alias.anchor);
    auto it = anchors_.find(std::string(name));
    if (it == anchors_.end()) {
      return fail(goSprintf("yaml: line %v: alias *%s has no anchor &%s before it",
                            fy_event_start_mark(e)->line + 1, name, name));
    }
    uint32_t i = add(Node::Kind::alias, e, nullptr);
    if (i != Node::none) tree_.nodes_[i].target = it->second;
    return {};
  }

  // A token's text as written in the input.
  std::string_view source(fy_token* t) const {
    const fy_mark* start = fy_token_start_mark(t);
    const fy_mark* end = fy_token_end_mark(t);
    if (!start || !end || end->input_pos < start->input_pos || end->input_pos > text_.size()) {
      return {};
    }
    return text_.substr(start->input_pos, end->input_pos - start->input_pos);
  }

  uint32_t add(Node::Kind kind, fy_event* e, fy_token* anchor) {
    if (!building()) {
      if (anchor) anchors_[std::string(tokenText(anchor))] = Node::none;
      return Node::none;
    }
    if (tree_.nodes_.size() >= Tree::nodesMax) {
      full_ = true;
      return Node::none;
    }
    auto i = static_cast<uint32_t>(tree_.nodes_.size());
    Node n;
    n.kind = kind;
    const fy_mark* mark = fy_event_start_mark(e);
    n.line = mark ? mark->line + 1 : emptyLine();
    if (mark && mark->input_pos < text_.size()) n.offset = static_cast<uint32_t>(mark->input_pos);
    tree_.nodes_.push_back(std::move(n));
    if (open_.empty()) {
      if (tree_.content_ == Node::none) tree_.content_ = i;
    } else {
      tree_.nodes_[open_.back()].children.push_back(i);
    }
    if (anchor) anchors_[std::string(tokenText(anchor))] = i;
    return i;
  }

  // An empty node (an item that is only "-", a key with nothing after its
  // colon) has no mark of its own. It belongs to the line of its indicator:
  // the first thing after the previous event that is not a blank, a line
  // break or a comment.
  int emptyLine() const {
    int line = lastEnd_.line + 1;
    for (size_t i = std::min(lastEnd_.input_pos, text_.size()); i < text_.size(); ++i) {
      char c = text_[i];
      if (c == '#') {
        while (i + 1 < text_.size() && text_[i + 1] != '\n') ++i;
      } else if (c == '\n') {
        ++line;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
    }
    return line;
  }

  Tree& tree_;
  std::string_view text_;
  std::vector<uint32_t> open_;
  std::unordered_map<std::string, uint32_t> anchors_;
  int documents_ = 0;
  bool full_ = false;  // a node was refused: the document has too many
  fy_mark lastEnd_{};  // where the previous event ended
};

Result<Tree> Tree::parse(std::string_view bytes, const std::stop_token& stop) {
  std::string transcoded;
  auto text = utf8Text(bytes, transcoded);
  if (!text) return std::unexpected(text.error());
  DiagPtr diag = quietDiag();
  if (!diag) return fail("yaml: cannot start the parser");
  fy_parse_cfg cfg{};
  cfg.flags =
      static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
  cfg.diag = diag.get();
  ParserPtr parser(fy_parser_create(&cfg));
  if (!parser || fy_parser_set_string(parser.get(), text->data(), text->size()) != 0) {
    return fail("yaml: cannot start the parser");
  }
  Tree tree;
  TreeBuilder builder(tree, *text);
  int lastLine = 1;
  for (size_t events = 1;; ++events) {
    if (events % 4096 == 0 && stop.stop_requested()) return fail("stopped");
    Event e(parser.get(), fy_parser_parse(parser.get()));
    if (!e) break;
    if (const fy_mark* m = fy_event_start_mark(e.get())) lastLine = m->line + 1;
    if (auto st = builder.take(e.get()); !st) return std::unexpected(st.error());
    if (e->type == FYET_STREAM_END) break;
  }
  if (fy_parser_get_stream_error(parser.get())) return fail(firstError(diag.get(), lastLine));
  tree.index();
  return tree;
}

void Tree::index() {
  constexpr size_t small = 16;
  for (uint32_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    if (n.kind != Node::Kind::mapping || n.children.size() / 2 <= small) continue;
    auto& keys = keys_[i];
    for (uint32_t k = 0; k + 1 < n.children.size(); k += 2) {
      const Node& key = nodes_[n.children[k]];
      if (key.kind == Node::Kind::scalar) keys.emplace(key.text, k);  // keeps the first
    }
  }
}

uint32_t Tree::resolve(uint32_t i) const {
  // An alias always points at a node that is not itself an alias, but guard
  // against a chain all the same.
  for (int hops = 0; i != Node::none && nodes_[i].kind == Node::Kind::alias && hops < 8; ++hops) {
    i = nodes_[i].target;
  }
  if (i != Node::none && nodes_[i].kind == Node::Kind::alias) return Node::none;
  return i;
}

std::pair<uint32_t, uint32_t> Tree::find(uint32_t mapping, std::string_view key) const {
  const Node& m = nodes_[mapping];
  auto idx = keys_.find(mapping);
  if (idx != keys_.end()) {
    auto it = idx->second.find(key);
    if (it == idx->second.end()) return {Node::none, Node::none};
    return {m.children[it->second + 1], m.children[it->second]};
  }
  for (size_t k = 0; k + 1 < m.children.size(); k += 2) {
    const Node& kn = nodes_[m.children[k]];
    if (kn.kind == Node::Kind::scalar && kn.text == key) return {m.children[k + 1], m.children[k]};
  }
  return {Node::none, Node::none};
}

uint32_t Tree::locate(const std::vector<std::string>& path) const {
  if (empty()) return Node::none;
  uint32_t at = content_;
  uint32_t found = content_;
  for (const std::string& seg : path) {
    const Node& n = nodes_[at];
    if (n.kind == Node::Kind::sequence) {
      long long i = -1;
      auto [end, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), i);
      if (ec != std::errc() || end != seg.data() + seg.size() || seg.empty() || i < 0 ||
          static_cast<size_t>(i) >= n.children.size()) {
        break;
      }
      at = n.children[static_cast<size_t>(i)];
      found = at;
    } else if (n.kind == Node::Kind::mapping) {
      auto [value, key] = find(at, seg);
      if (key == Node::none) break;
      found = key;
      at = value;
    } else {
      break;  // a scalar, a null or an alias: nothing below it to find
    }
  }
  return found;
}

int Tree::line(const std::vector<std::string>& path) const {
  uint32_t at = locate(path);
  return at == Node::none ? 0 : nodes_[at].line;
}

}  // namespace morvend::project
