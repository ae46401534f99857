#pragma once
// The node tree of one YAML document, as the parser saw it: each node's kind,
// text and line, and aliases kept as aliases. Nodes live in one vector and
// refer to each other by index, so neither a deep document nor an alias that
// points back at its own anchor can make a walk or the destructor recurse.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/error.hpp"

namespace morvend::project {

struct Node {
  enum class Kind : uint8_t { null, scalar, sequence, mapping, alias };
  static constexpr uint32_t none = UINT32_MAX;

  Kind kind = Kind::null;
  bool plain = false;   // a plain scalar without an explicit tag: its type is resolved
  bool strTag = false;  // an explicit !!str tag
  int line = 0;         // from 1
  // The byte offset of the node's first character in the UTF-8 text parsed
  // (the input itself unless it came in UTF-16 or UTF-32); none for an
  // empty node, which has no character of its own.
  uint32_t offset = none;
  uint32_t target = none;  // the anchored node an alias stands for
  std::string text;        // a scalar's text
  // A sequence's items; a mapping's keys and values, alternating, in file order.
  std::vector<uint32_t> children;
};

class Tree {
 public:
  Tree() = default;
  Tree(Tree&&) = default;  // the key index points into the nodes: move, never copy
  Tree& operator=(Tree&&) = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Parses the whole stream, in UTF-8, UTF-16 or UTF-32, and keeps the first
  // document. An input without a document gives a tree with no content
  // (empty()); a syntax error anywhere gives "yaml: line N: " and what the
  // parser found there. A document of more than nodesMax nodes is refused
  // at the node past the limit. A stop requested meanwhile ends the parse
  // early with an error: an editor's newer text makes this one moot.
  static Result<Tree> parse(std::string_view text, const std::stop_token& stop = {});

  // Several times the nodes of the largest project file anyone writes (5,000
  // scenarios make about 150,000), and few enough that the tree, the records
  // and a problem for every node stay within a few hundred MiB.
  static constexpr size_t nodesMax = 500'000;

  bool empty() const { return content_ == Node::none; }
  uint32_t content() const { return content_; }
  const Node& at(uint32_t i) const { return nodes_[i]; }
  size_t size() const { return nodes_.size(); }

  // Follows aliases to the node they stand for (none for a dangling alias).
  uint32_t resolve(uint32_t i) const;

  // The index of the value of the first key equal to `key` in a mapping, and
  // the key's index; none when there is no such key.
  std::pair<uint32_t, uint32_t> find(uint32_t mapping, std::string_view key) const;

  // The node of the deepest segment of the path that exists: a mapping's
  // key, a sequence's item, or the content for an empty path; none when the
  // tree has no content.
  uint32_t locate(const std::vector<std::string>& path) const;

  // The line lookup of a path of segments (see File::line): the line of
  // locate's node.
  int line(const std::vector<std::string>& path) const;

 private:
  friend class TreeBuilder;
  void index();

  std::vector<Node> nodes_;
  uint32_t content_ = Node::none;
  // Large mappings get a key index so that looking up thousands of problem
  // lines stays linear in the number of problems. Value: position of the key
  // in children.
  std::unordered_map<uint32_t, std::unordered_map<std::string_view, uint32_t>> keys_;
};

}  // namespace morvend::project
