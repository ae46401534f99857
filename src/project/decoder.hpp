#pragma once
// Strict decoding of a node tree into the model's records. The loader
// gives each record's decoding key by key; which keys a record has, and
// whether others are refused, comes from the key catalogue. This class does
// the walking, the kind checks and the error list.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error.hpp"
#include "project/key_catalogue.hpp"
#include "project/model.hpp"
#include "project/tree.hpp"

namespace morvend::project {

class Decoder {
 public:
  struct Field {
    std::string_view key;
    std::function<void(uint32_t)> decode;
  };

  // A stop requested meanwhile ends the decoding with an error.
  explicit Decoder(const Tree& tree, std::stop_token stop = {});

  // Decodes the document's content with fn; fails with the collected list of
  // decoding errors, or with the first short-form error alone.
  Status run(const std::function<void(uint32_t)>& fn);

  // A mapping with the keys of the catalogue's record, each decoded by the
  // field of its name; the fields are exactly the record's keys.
  void record(uint32_t i, const keys::Record& rec, std::initializer_list<Field> fields);

  void text(uint32_t i, std::string& out);
  void boolean(uint32_t i, bool& out);
  void triState(uint32_t i, std::optional<bool>& out);
  void integer(uint32_t i, int64_t& out);
  void strings(uint32_t i, std::vector<std::string>& out);
  void textMap(uint32_t i, std::map<std::string, std::string>& out);

  // The short forms.
  void stringList(uint32_t i, StringList& out);
  void duration(uint32_t i, Duration& out);
  void usbDisk(uint32_t i, USBDisk& out);
  void watch(uint32_t i, Watch& out);

  template <class T, class F>
  void map(uint32_t i, std::string_view type, std::map<std::string, T>& out, F&& decodeValue) {
    auto n = enter(i);
    if (isNull(n)) return;
    if (!expect(n, Node::Kind::mapping, "map[string]" + std::string(type))) return;
    eachPair(n, [&](const std::string& key, int, uint32_t value) {
      T item{};
      decodeIfSet(value, item, decodeValue);
      out[key] = std::move(item);
    });
  }

  template <class T, class F>
  void list(uint32_t i, std::string_view type, std::vector<T>& out, F&& decodeItem) {
    auto n = enter(i);
    if (isNull(n)) return;
    if (!expect(n, Node::Kind::sequence, std::string(type))) return;
    const auto& items = tree_.at(n).children;
    out.reserve(items.size());
    for (uint32_t item : items) {
      T v{};
      decodeIfSet(item, v, decodeItem);
      out.push_back(std::move(v));
    }
  }

  // A record that may be absent: null leaves it absent.
  template <class T, class F>
  void optional(uint32_t i, std::optional<T>& out, F&& decodeValue) {
    if (isNull(enter(i))) return;
    T v{};
    std::invoke(decodeValue, *this, i, v);
    out = std::move(v);
  }

 private:
  struct Stop {
    std::string text;
  };

  // A node being decoded, its alias followed. While it lives, what is decoded
  // beneath it counts as coming from an alias when it was reached through one.
  class Entered {
   public:
    Entered(Decoder& d, uint32_t node, bool alias) : d_(d), node_(node), alias_(alias) {}
    ~Entered() {
      if (alias_) --d_.aliasDepth_;
    }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    operator uint32_t() const { return node_; }

   private:
    Decoder& d_;
    uint32_t node_;
    bool alias_;
  };

  // Follows an alias and counts the work, so that aliases of aliases cannot
  // make a small file expand into an enormous decoding.
  Entered enter(uint32_t i);
  bool isNull(uint32_t resolved) const;
  bool isMergeKey(uint32_t key) const;
  bool expect(uint32_t n, Node::Kind kind, const std::string& into);
  void wrongKind(uint32_t n, const std::string& into);
  [[noreturn]] void stop(std::string text);
  // Calls fn(key, value) for each pair, reporting keys that are not text and
  // keys given twice.
  void eachPair(uint32_t mapping, const std::function<void(const std::string&, int, uint32_t)>& fn);

  template <class T, class F>
  void decodeIfSet(uint32_t i, T& v, F& decode) {
    if (isNull(enter(i))) return;  // a null value leaves the zero value
    std::invoke(decode, *this, i, v);
  }

  const Tree& tree_;
  std::stop_token stopToken_;
  std::vector<std::string> errors_;
  size_t decoded_ = 0;  // nodes decoded, aliases expanded
  size_t aliased_ = 0;  // of those, the ones reached through an alias
  // The text of the scalars reached through an alias, each time it is
  // visited. The limit is far above what sharing blocks needs, and keeps
  // what a bomb of long scalars copies to a few dozen MiB.
  static constexpr size_t aliasedBytesMax = size_t{32} << 20;
  size_t aliasedBytes_ = 0;
  int aliasDepth_ = 0;
};

}  // namespace morvend::project
