#include "project/decoder.hpp"

#include <charconv>
#include <cstdlib>
#include <unordered_map>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"

namespace morvend::project {

namespace {

bool coreBool(std::string_view s, bool& v) {
  if (s == "true" || s == "True" || s == "TRUE") return v = true, true;
  if (s == "false" || s == "False" || s == "FALSE") return v = false, true;
  return false;
}

// The YAML 1.1 words, accepted where the model declares a boolean (and only
// there: a text field keeps them as words, so `watch: {console: off}` is off).
bool oldBool(std::string_view s, bool& v) {
  for (std::string_view w : keys::trueWords) {
    if (s == w) return v = true, true;
  }
  for (std::string_view w : keys::falseWords) {
    if (s == w) return v = false, true;
  }
  return false;
}

bool readInt(std::string_view s, int64_t& v) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t u = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (negative) {
    if (u > uint64_t(INT64_MAX) + 1) return false;
    v = static_cast<int64_t>(0 - u);
  } else {
    if (u > uint64_t(INT64_MAX)) return false;
    v = static_cast<int64_t>(u);
  }
  return true;
}

bool looksFloat(std::string_view s) {
  if (s == ".inf" || s == "-.inf" || s == "+.inf" || s == ".nan" || s == ".Inf" || s == ".NaN") {
    return true;
  }
  if (s.empty()) return false;
  char c = s[0];
  if (!(c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9'))) return false;
  std::string copy(s);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

// The YAML tag of a node as the error messages name it.
std::string shortTag(const Node& n) {
  switch (n.kind) {
    case Node::Kind::null:
      return "!!null";
    case Node::Kind::sequence:
      return "!!seq";
    case Node::Kind::mapping:
      return "!!map";
    case Node::Kind::alias:
      return "!!null";
    case Node::Kind::scalar:
      break;
  }
  if (!n.plain) return "!!str";
  bool b;
  int64_t i;
  if (coreBool(n.text, b)) return "!!bool";
  if (readInt(n.text, i)) return "!!int";
  if (looksFloat(n.text)) return "!!float";
  return "!!str";
}

}  // namespace

Decoder::Decoder(const Tree& tree, std::stop_token stop)
    : tree_(tree), stopToken_(std::move(stop)) {}

Status Decoder::run(const std::function<void(uint32_t)>& fn) {
  try {
    fn(tree_.content());
  } catch (const Stop& s) {
    return fail(s.text);
  }
  if (errors_.empty()) return {};
  std::string text = "yaml: unmarshal errors:";
  for (const auto& e : errors_) text += "\n  " + e;
  return fail(text);
}

void Decoder::stop(std::string text) {
  throw Stop{std::move(text)};
}

namespace {

constexpr const char* excessiveAliasing = "yaml: document contains excessive aliasing";

// The share of the decoded nodes that may come from aliases: nearly all of a
// small document (one anchored block shared by many entries is what anchors
// are for), falling to a tenth as the expansion grows, so that what aliases
// add levels off at about 100,000 nodes (a few MiB of records) however the
// file is built. A project file of 5,000 scenarios decodes about 150,000
// nodes without any alias; an alias bomb crosses the line within its first
// few thousand nodes, or at the level-off.
double allowedAliasShare(size_t decoded) {
  constexpr double low = 100'000, high = 1'000'000;
  auto n = static_cast<double>(decoded);
  if (n <= low) return 0.99;
  if (n >= high) return 0.10;
  return 0.99 - 0.89 * ((n - low) / (high - low));
}

}  // namespace

Decoder::Entered Decoder::enter(uint32_t i) {
  bool alias = tree_.at(i).kind == Node::Kind::alias;
  ++decoded_;
  if (decoded_ % 4096 == 0 && stopToken_.stop_requested()) stop("stopped");
  if (alias || aliasDepth_ > 0) ++aliased_;
  if (aliased_ > 100 && decoded_ > 1000 &&
      double(aliased_) > allowedAliasShare(decoded_) * double(decoded_)) {
    stop(excessiveAliasing);
  }
  uint32_t n = tree_.resolve(i);
  // Few nodes can still carry much text (one long anchored scalar aliased a
  // thousand times), so what aliases bring is counted in bytes as well.
  if ((alias || aliasDepth_ > 0) && n != Node::none) {
    aliasedBytes_ += tree_.at(n).text.size();
    if (aliasedBytes_ > aliasedBytesMax) stop(excessiveAliasing);
  }
  if (alias) ++aliasDepth_;
  return Entered(*this, n, alias);
}

// YAML 1.1 read a plain << key as "merge the mapping given here"; YAML 1.2
// has no such type, and this loader keeps every key where the file wrote it.
bool Decoder::isMergeKey(uint32_t key) const {
  if (key == Node::none) return false;
  const Node& n = tree_.at(key);
  return n.kind == Node::Kind::scalar && n.plain && n.text == "<<";
}

bool Decoder::isNull(uint32_t n) const {
  return n == Node::none || tree_.at(n).kind == Node::Kind::null;
}

void Decoder::wrongKind(uint32_t n, const std::string& into) {
  const Node& node = tree_.at(n);
  std::string value;
  if (node.kind == Node::Kind::scalar) {
    value = node.text.size() > 10 ? " `" + node.text.substr(0, 7) + "...`" : " `" + node.text + "`";
  }
  errors_.push_back(
      goSprintf("line %d: cannot unmarshal %s%s into %s", node.line, shortTag(node), value, into));
}

bool Decoder::expect(uint32_t n, Node::Kind kind, const std::string& into) {
  if (tree_.at(n).kind == kind) return true;
  wrongKind(n, into);
  return false;
}

void Decoder::text(uint32_t i, std::string& out) {
  auto n = enter(i);
  if (isNull(n)) return;
  if (expect(n, Node::Kind::scalar, "string")) out = tree_.at(n).text;
}

void Decoder::boolean(uint32_t i, bool& out) {
  auto n = enter(i);
  if (isNull(n) || !expect(n, Node::Kind::scalar, "bool")) return;
  const Node& node = tree_.at(n);
  bool v = false;
  if ((node.plain && coreBool(node.text, v)) || (!node.strTag && oldBool(node.text, v))) {
    out = v;
  } else {
    wrongKind(n, "bool");
  }
}

void Decoder::triState(uint32_t i, std::optional<bool>& out) {
  auto n = enter(i);
  if (isNull(n)) return;
  bool v = false;
  size_t before = errors_.size();
  boolean(i, v);
  if (errors_.size() == before) out = v;
}

void Decoder::integer(uint32_t i, int64_t& out) {
  auto n = enter(i);
  if (isNull(n) || !expect(n, Node::Kind::scalar, "int")) return;
  const Node& node = tree_.at(n);
  int64_t v = 0;
  if (node.plain && readInt(node.text, v)) {
    out = v;
  } else {
    wrongKind(n, "int");
  }
}

void Decoder::strings(uint32_t i, std::vector<std::string>& out) {
  list(i, "[]string", out, [](Decoder& d, uint32_t item, std::string& s) { d.text(item, s); });
}

void Decoder::textMap(uint32_t i, std::map<std::string, std::string>& out) {
  map(i, "string", out, [](Decoder& d, uint32_t v, std::string& s) { d.text(v, s); });
}

void Decoder::eachPair(uint32_t mapping,
                       const std::function<void(const std::string&, int, uint32_t)>& fn) {
  const auto& kids = tree_.at(mapping).children;
  // The line of each key seen so far, to report a key given twice.
  std::unordered_map<std::string_view, int> seen;
  for (size_t k = 0; k + 1 < kids.size(); k += 2) {
    uint32_t key = enter(kids[k]);
    std::string name;
    if (!isNull(key)) {
      if (!expect(key, Node::Kind::scalar, "string")) continue;
      name = tree_.at(key).text;
    }
    int line = tree_.at(kids[k]).line;
    if (isMergeKey(key)) {
      errors_.push_back(goSprintf(
          "line %v: merge keys (<<) are not supported: write the keys out, or alias the whole "
          "entry (name: *anchor)",
          line));
      continue;
    }
    auto [it, fresh] =
        seen.emplace(key == Node::none ? std::string_view() : tree_.at(key).text, line);
    if (!fresh) {
      errors_.push_back(goSprintf("line %v: mapping key %s already defined at line %v", line,
                                  goQuote(name), it->second));
      continue;
    }
    fn(name, line, kids[k + 1]);
  }
}

void Decoder::record(uint32_t i, const keys::Record& rec, std::initializer_list<Field> fields) {
  // The loader and the catalogue name the same keys, or every file that
  // writes this record fails to load: a drift cannot go unnoticed.
  if (fields.size() != rec.keys.size()) {
    stop(goSprintf("the loader decodes %d keys of type %s, the key catalogue lists %d",
                   fields.size(), rec.type, rec.keys.size()));
  }
  auto n = enter(i);
  if (isNull(n) || !expect(n, Node::Kind::mapping, std::string(rec.type))) return;
  eachPair(n, [&](const std::string& key, int line, uint32_t value) {
    for (const Field& f : fields) {
      if (f.key == key) {
        f.decode(value);
        return;
      }
    }
    if (keys::find(rec, key)) {
      stop(goSprintf("the loader has no decoding for key %s of type %s", key, rec.type));
    }
    if (rec.strict) {
      errors_.push_back(goSprintf("line %v: field %s not found in type %s", line, key, rec.type));
    }
  });
}

void Decoder::stringList(uint32_t i, StringList& out) {
  auto n = enter(i);
  if (isNull(n)) return;
  const Node& node = tree_.at(n);
  if (node.kind == Node::Kind::sequence) {
    strings(n, out);
  } else if (node.kind == Node::Kind::scalar) {
    out = {node.text};
  } else {
    stop(goSprintf("line %d: expected a string or a list of strings", node.line));
  }
}

void Decoder::duration(uint32_t i, Duration& out) {
  auto n = enter(i);
  if (isNull(n)) return;
  const Node& node = tree_.at(n);
  const std::string& text = node.kind == Node::Kind::scalar ? node.text : std::string();
  auto d = parseDuration(text);
  if (!d) {
    stop(goSprintf("line %d: bad duration %s (use e.g. 20m, 1h30m)", node.line, goQuote(text)));
  }
  out = *d;
}

void Decoder::usbDisk(uint32_t i, USBDisk& out) {
  auto n = enter(i);
  if (isNull(n)) return;
  const Node& node = tree_.at(n);
  if (node.kind == Node::Kind::scalar) {
    out = USBDisk{node.text, true};
  } else if (node.kind == Node::Kind::mapping) {
    std::optional<bool> plugged;
    record(n, keys::usbDisk,
           {{"size", [&](uint32_t v) { text(v, out.size); }},
            {"plugged", [&](uint32_t v) { triState(v, plugged); }}});
    out.plugged = plugged.value_or(true);
  } else {
    stop(goSprintf("line %d: a size (96M) or {size: 96M, plugged: false}", node.line));
  }
}

void Decoder::watch(uint32_t i, Watch& out) {
  auto n = enter(i);
  if (isNull(n)) return;
  const Node& node = tree_.at(n);
  if (node.kind == Node::Kind::scalar && node.text == "off") {
    out = Watch{"", "", true};
  } else if (node.kind == Node::Kind::mapping) {
    record(n, keys::watch,
           {{"serial", [&](uint32_t v) { text(v, out.serial); }},
            {"on", [&](uint32_t v) { text(v, out.on); }}});
    out.off = false;
  } else {
    stop(goSprintf("line %d: a watch is {serial: REGEX, on: fail|mark|event} or off", node.line));
  }
}

}  // namespace morvend::project
