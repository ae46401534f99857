/*
 * Finds the names that completion offers at a place of a project file, read from the outline
 * rather than from a loaded file. namesAt asks the key catalogue what the key at the place refers
 * to. named then takes the keys of a top-level section, a list inside the current entry, or stage
 * names made from the built-in vocabulary and the custom stages section.
 */
#include "lsp/names.hpp"

#include <cctype>
#include <string_view>

#include "cli/text.hpp"
#include "project/key_catalogue.hpp"
#include "project/patterns.hpp"

namespace morvend {

namespace {

using Path = std::vector<std::string>;
using project::keys::Refers;

std::vector<std::string> sectionNames(const Outline& o, std::string_view section) {
  size_t line = o.topLine(section);
  // A missing section gives no names; otherwise each key directly under it counts, such as each
  // scenario name under "scenarios:".
  return line == Outline::npos ? std::vector<std::string>{} : o.childKeys(line);
}

// A list of the scenario or checkpoint at path[0], path[1].
std::vector<std::string> entryList(const Outline& o, const Path& path, std::string_view key) {
  // path[0] is the section and path[1] the entry's name, as in scenarios, web; with fewer there is
  // no entry to look in.
  if (path.size() < 2) return {};
  size_t section = o.topLine(path[0]);
  if (section == Outline::npos) return {};
  size_t entry = o.childLine(section, path[1]);
  if (entry == Outline::npos) return {};
  size_t line = o.childLine(entry, key);
  return line == Outline::npos ? std::vector<std::string>{} : o.listValue(line);
}

// The names of the custom stages: "- name: x" or "- {name: x, ...}" items.
std::vector<std::string> stageNames(const LineIndex& text, const Outline& o) {
  std::vector<std::string> names;
  size_t section = o.topLine("stages");
  if (section == Outline::npos) return names;
  for (size_t i = section + 1; i < o.size(); ++i) {
    const OutlineLine& l = o.at(i);
    if (!l.content) continue;
    // The first top-level key after the section ends it; blank and comment-only lines were already
    // passed over.
    if (l.indent == 0 && l.dashes.empty()) break;
    std::string_view s = text.line(i);
    size_t at = s.find("name:", l.column);
    // A "name:" right after a letter or digit, as in "username:", is part of another key and is
    // skipped.
    if (at == std::string_view::npos ||
        (at > 0 && std::isalnum(static_cast<unsigned char>(s[at - 1])))) {
      continue;
    }
    std::string_view v = trimSpace(s.substr(at + 5));
    // The value ends at a comma, brace, hash or blank, so "{name: x, after: fast}" gives x.
    v = trimSpace(v.substr(0, v.find_first_of(",}# ")));
    if (!v.empty()) names.emplace_back(v);
  }
  return names;
}

// A stage follows fast or a custom stage; a trigger goes up to any stage.
std::vector<std::string> stages(const LineIndex& text, const Outline& o, const Path& path) {
  std::vector<std::string> names;
  if (!path.empty() && path[0] == "stages") {
    names.emplace_back("fast");
  } else {
    for (std::string_view s : project::vocabulary().builtinStages) names.emplace_back(s);
  }
  for (auto& n : stageNames(text, o)) names.push_back(std::move(n));
  return names;
}

std::vector<std::string> named(Refers what, const LineIndex& text, const Outline& o,
                               const Path& path) {
  switch (what) {
    case Refers::templateName:
      return sectionNames(o, "templates");
    case Refers::scenarioName: {
      auto names = sectionNames(o, "scenarios");
      if (path.size() >= 2 && path[0] == "scenarios") std::erase(names, path[1]);  // not itself
      return names;
    }
    case Refers::checkpointName:
      return sectionNames(o, "checkpoints");
    case Refers::netName:
      return entryList(o, path, "nets");
    case Refers::vmRole:
      return entryList(o, path, "vms");
    case Refers::stage:
      return stages(text, o, path);
    case Refers::nothing:
      break;
  }
  return {};
}

}  // namespace

std::vector<std::string> namesAt(const LineIndex& text, const Outline& outline, const Path& at,
                                 bool key) {
  Path path = at;
  // A value's path ends with one "-" for each list item it sits in; dropping them leaves the path
  // of the key that holds the list.
  if (!key) {
    while (!path.empty() && path.back() == "-") path.pop_back();  // an item of the list
  }
  const project::keys::Key* k = project::keys::keyAt(path);
  if (!k) return {};
  // For a key, namesRefer says what the mapping's own names refer to; for a value, refers says
  // what the value names.
  return named(key ? k->namesRefer : k->refers, text, outline, path);
}

}  // namespace morvend
