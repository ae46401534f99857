#include "lsp/assist.hpp"

#include <set>
#include <string>
#include <vector>

#include "lsp/key_help.hpp"
#include "lsp/names.hpp"
#include "lsp/outline.hpp"
#include "lsp/place.hpp"
#include "project/key_catalogue.hpp"

namespace morvend {

namespace keys = project::keys;

namespace {

// The protocol's kinds of completion items.
constexpr int propertyItem = 10;
constexpr int valueItem = 12;
constexpr int enumItem = 20;
constexpr int referenceItem = 18;

// One position of a text, read as lines.
struct View {
  LineIndex lines;
  Outline outline;
  size_t line;
  std::string_view text;  // the line's
  size_t byte;            // within the line

  View(std::string_view all, Position pos, Encoding enc)
      : lines(all),
        outline(lines),
        line(static_cast<size_t>(std::max(pos.line, 0))),
        text(lines.line(line)),
        byte(bytesOf(text, pos.character, enc)) {}
};

Json rangeJson(const View& v, size_t from, size_t to, Encoding enc) {
  int line = static_cast<int>(v.line);
  return Json{{"start", {{"line", line}, {"character", charactersOf(v.text, from, enc)}}},
              {"end", {{"line", line}, {"character", charactersOf(v.text, to, enc)}}}};
}

Json item(std::string_view label, int kind, const Json& range, std::string newText) {
  return Json{
      {"label", label}, {"kind", kind}, {"textEdit", {{"range", range}, {"newText", newText}}}};
}

// The keys the block mapping at the cursor already has, which completion
// leaves out; none inside a flow mapping ({a: 1, b|}), which the outline
// does not read.
std::set<std::string, std::less<>> presentKeys(const View& v, const Word& w) {
  const OutlineLine& o = v.outline.at(v.line);
  if (o.content && w.from != o.column) return {};
  auto keys = v.outline.siblingKeys(v.line, o.content ? o.column : w.from);
  return {keys.begin(), keys.end()};
}

// The keys of a record but those present, each written with its colon
// unless one follows.
void addKeys(Json& items, const keys::Place& place,
             const std::set<std::string, std::less<>>& present, const Json& range,
             bool colonFollows, Markup m) {
  for (const keys::Key& k : place.record->keys) {
    if (present.contains(k.name)) continue;
    Json i = item(k.name, propertyItem, range, std::string(k.name) + (colonFollows ? "" : ": "));
    i["detail"] = kindText(k);
    i["documentation"] = markupContent(keyHelp(k, place.title, m), m);
    items.push_back(std::move(i));
  }
}

void addNames(Json& items, const std::vector<std::string>& names, const Json& range, bool key,
              bool colonFollows) {
  std::set<std::string> seen;
  for (const auto& n : names) {
    if (!seen.insert(n).second) continue;
    items.push_back(item(n, referenceItem, range, key && !colonFollows ? n + ": " : n));
  }
}

// The words a value takes, from the catalogue: its vocabulary, or true and
// false.
void addWords(Json& items, const keys::Key& k, const Json& range) {
  for (std::string_view w : k.value.wordList()) {
    if (!w.empty()) items.push_back(item(w, enumItem, range, std::string(w)));
  }
  if (k.kind == keys::Kind::boolean || k.kind == keys::Kind::triState) {
    for (std::string_view w : {"true", "false"})
      items.push_back(item(w, valueItem, range, std::string(w)));
  }
}

std::vector<std::string> valuePath(std::vector<std::string> path) {
  while (!path.empty() && path.back() == "-") path.pop_back();
  return path;
}

}  // namespace

Json hoverAt(std::string_view text, Position pos, const ClientForms& forms) {
  View v(text, pos, forms.enc);
  if (v.line >= v.lines.lines()) return nullptr;
  Word w = wordAt(v.text, v.byte);
  if (w.from == w.to || w.to >= v.text.size() || v.text[w.to] != ':') return nullptr;
  Cursor c = cursorAt(v.lines, v.outline, v.line, w.from);
  if (c.kind != Cursor::Kind::key) return nullptr;
  std::string name(v.text.substr(w.from, w.to - w.from));
  std::string value;
  if (auto place = keys::placeAt(c.path)) {
    const keys::Key* k = keys::find(*place->record, name);
    if (!k) return nullptr;
    value = keyHelp(*k, place->title, forms.hover);
  } else if (const keys::Key* owner = keys::keyAt(c.path); owner && !owner->entry.empty()) {
    // The name of an entry: a scenario's, a template's.
    value = entryHelp(name, *owner, forms.hover);
  } else {
    return nullptr;
  }
  return Json{{"contents", markupContent(std::move(value), forms.hover)},
              {"range", rangeJson(v, w.from, w.to, forms.enc)}};
}

Json completionAt(std::string_view text, Position pos, const ClientForms& forms) {
  Json items = Json::array();
  View v(text, pos, forms.enc);
  if (v.line < v.lines.lines()) {
    Word w = wordAt(v.text, v.byte);
    Json range = rangeJson(v, w.from, v.byte, forms.enc);
    bool colonFollows = w.to < v.text.size() && v.text[w.to] == ':';
    Cursor c = cursorAt(v.lines, v.outline, v.line, w.from);
    auto place = keys::placeAt(c.path);
    if (c.kind == Cursor::Kind::key) {
      if (place)
        addKeys(items, *place, presentKeys(v, w), range, colonFollows, forms.documentation);
      addNames(items, namesAt(v.lines, v.outline, c.path, true), range, true, colonFollows);
    } else if (place) {
      // A list item of records being typed ("- na"): the record's keys.
      addKeys(items, *place, presentKeys(v, w), range, colonFollows, forms.documentation);
    } else {
      addNames(items, namesAt(v.lines, v.outline, c.path, false), range, false, false);
      if (const keys::Key* k = keys::keyAt(valuePath(c.path))) addWords(items, *k, range);
    }
  }
  return Json{{"isIncomplete", false}, {"items", std::move(items)}};
}

}  // namespace morvend
