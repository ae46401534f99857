#include "project/tree.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

namespace morvend::project {

// Builds the tree from the parser's events. yaml-cpp's own node type resolves
// aliases into shared nodes and has no identity to index by, so we keep our own.
class TreeBuilder : public YAML::EventHandler {
 public:
  TreeBuilder(Tree& tree, std::string_view text) : tree_(tree), text_(text) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    uint32_t i = add(Node::Kind::null, mark, anchor);
    tree_.nodes_[i].line = nullLine(mark);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    uint32_t i = add(Node::Kind::alias, mark, 0);
    auto it = anchors_.find(anchor);
    if (it != anchors_.end()) tree_.nodes_[i].target = it->second;
  }
  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    uint32_t i = add(Node::Kind::scalar, mark, anchor);
    Node& n = tree_.nodes_[i];
    n.text = value;
    n.strTag = tag == "tag:yaml.org,2002:str";
    n.plain = tag == "?";
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open_.push_back(add(Node::Kind::sequence, mark, anchor));
  }
  void OnSequenceEnd() override { open_.pop_back(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open_.push_back(add(Node::Kind::mapping, mark, anchor));
  }
  void OnMapEnd() override { open_.pop_back(); }

 private:
  uint32_t add(Node::Kind kind, const YAML::Mark& mark, YAML::anchor_t anchor) {
    auto i = static_cast<uint32_t>(tree_.nodes_.size());
    Node n;
    n.kind = kind;
    n.line = mark.line + 1;
    tree_.nodes_.push_back(std::move(n));
    if (open_.empty()) {
      if (tree_.content_ == Node::none) tree_.content_ = i;
    } else {
      tree_.nodes_[open_.back()].children.push_back(i);
    }
    if (anchor != 0) anchors_[anchor] = i;
    return i;
  }

  // The parser marks an empty value (an item that is only "-", a key with
  // nothing after its colon) at the token that follows it, which may stand
  // several lines further down, at the next item. The value belongs to the
  // line of its indicator: the last line before the mark with anything on it
  // but blanks and a comment. A written null (~, null) keeps its own mark.
  int nullLine(const YAML::Mark& mark) const {
    size_t pos = mark.pos < 0 ? text_.size() : std::min(text_.size(), size_t(mark.pos));
    std::string_view rest = text_.substr(pos);
    for (std::string_view word : {"~", "null", "Null", "NULL"}) {
      if (rest.starts_with(word) &&
          (rest.size() == word.size() ||
           std::string_view(" \t\r\n,]}#:").find(rest[word.size()]) != std::string_view::npos)) {
        return mark.line + 1;
      }
    }
    int line = mark.pos < 0 ? 1 + int(std::count(text_.begin(), text_.end(), '\n')) : mark.line + 1;
    std::string_view before = text_.substr(0, pos);
    while (!before.empty()) {
      size_t start = before.rfind('\n');
      start = start == std::string_view::npos ? 0 : start + 1;
      std::string_view content = before.substr(start);
      size_t first = content.find_first_not_of(" \t\r");
      if (first != std::string_view::npos && content[first] != '#') return line;
      if (start == 0) break;
      before = before.substr(0, start - 1);
      --line;
    }
    return mark.line + 1;
  }

  Tree& tree_;
  std::string_view text_;
  std::vector<uint32_t> open_;
  std::unordered_map<YAML::anchor_t, uint32_t> anchors_;
};

Result<Tree> Tree::parse(std::string_view text) {
  Tree tree;
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    TreeBuilder builder(tree, text);
    parser.HandleNextDocument(builder);
  } catch (const YAML::Exception& e) {
    return fail(
        fmt::format("yaml: line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  } catch (const std::exception& e) {
    return fail(fmt::format("yaml: {}", e.what()));
  }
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

int Tree::line(const std::vector<std::string>& path) const {
  if (empty()) return 0;
  uint32_t at = content_;
  int line = nodes_[at].line;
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
      line = nodes_[at].line;
    } else if (n.kind == Node::Kind::mapping) {
      auto [value, key] = find(at, seg);
      if (key == Node::none) break;
      line = nodes_[key].line;
      at = value;
    } else {
      break;  // a scalar, a null or an alias: nothing below it to find
    }
  }
  return line;
}

}  // namespace morvend::project
