#include "lsp/names.hpp"

#include <cctype>
#include <string_view>

#include "cli/text.hpp"

namespace morvend {

namespace {

using Path = std::vector<std::string>;

// The path without its list items: scenarios boot vms - reads as
// scenarios boot vms.
Path withoutItems(const Path& path) {
  Path out;
  for (const auto& s : path) {
    if (s != "-") out.push_back(s);
  }
  return out;
}

// Matches a path against a pattern where "*" stands for any one name.
bool matches(const Path& path, std::initializer_list<std::string_view> pattern) {
  if (path.size() != pattern.size()) return false;
  size_t i = 0;
  for (std::string_view p : pattern) {
    if (p != "*" && p != path[i]) return false;
    ++i;
  }
  return true;
}

std::vector<std::string> sectionNames(const Outline& o, std::string_view section) {
  size_t line = o.topLine(section);
  return line == Outline::npos ? std::vector<std::string>{} : o.childKeys(line);
}

// A list of the scenario or checkpoint at path[0], path[1].
std::vector<std::string> entryList(const Outline& o, const Path& path, std::string_view key) {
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
    if (l.indent == 0 && l.dashes.empty()) break;
    std::string_view s = text.line(i);
    size_t at = s.find("name:", l.column);
    if (at == std::string_view::npos || (at > 0 && std::isalnum(static_cast<unsigned char>(s[at - 1])))) {
      continue;
    }
    std::string_view v = trimSpace(s.substr(at + 5));
    size_t end = v.find_first_of(",}# ");
    v = trimSpace(v.substr(0, end));
    if (!v.empty()) names.emplace_back(v);
  }
  return names;
}

std::vector<std::string> stagesAnd(std::vector<std::string> first, const LineIndex& text,
                                   const Outline& o) {
  for (auto& n : stageNames(text, o)) first.push_back(std::move(n));
  return first;
}

std::vector<std::string> others(std::vector<std::string> names, const std::string& self) {
  std::erase(names, self);
  return names;
}

}  // namespace

std::vector<std::string> namesAt(const LineIndex& text, const Outline& outline, const Path& at,
                                 bool key) {
  Path p = withoutItems(at);
  bool entry = p.size() >= 2 && (p[0] == "scenarios" || p[0] == "checkpoints");
  if (key) {
    if (entry && matches(p, {"*", "*", "networks"})) return entryList(outline, p, "nets");
    if (entry && matches(p, {"*", "*", "fw_cfg"})) return entryList(outline, p, "vms");
    return {};
  }
  if (matches(p, {"runner", "template"})) return sectionNames(outline, "templates");
  if (matches(p, {"stages", "after"})) return stagesAnd({"fast"}, text, outline);
  if (matches(p, {"triggers", "*", "until"})) {
    return stagesAnd({"build", "fast", "full", "release"}, text, outline);
  }
  if (!entry || p.size() != 3) return {};
  const std::string& field = p[2];
  if (field == "vms") return sectionNames(outline, "templates");
  if (field == "after" && p[0] == "scenarios") return others(sectionNames(outline, "scenarios"), p[1]);
  if (field == "from") return sectionNames(outline, "checkpoints");
  if (field == "helper" || field == "runner_nets") return entryList(outline, p, "nets");
  return {};
}

}  // namespace morvend
