#include "lsp/key_help.hpp"

#include "cli/text.hpp"

namespace morvend {

namespace {

using project::keys::Kind;

std::string baseKind(const project::keys::Key& k) {
  switch (k.kind) {
    case Kind::text:
      return "text";
    case Kind::integer:
      return "whole number";
    case Kind::boolean:
      return "true or false";
    case Kind::triState:
      return "true or false (absent: the lab's default)";
    case Kind::duration:
      return "duration (20m, 1h30m)";
    case Kind::textList:
      return "list of text";
    case Kind::textOrList:
      return "text or list of text";
    case Kind::textMap:
      return "map of names to text";
    case Kind::textListMap:
      return "map of names to lists of text";
    case Kind::textMapMap:
      return "map of names to maps of names to text";
    case Kind::record:
      return k.record ? std::string(k.record->title) : "mapping";
    case Kind::recordMap:
      return "map of names to " + std::string(k.entry);
    case Kind::recordList:
      return "list of " + std::string(k.entry);
  }
  return "";
}

}  // namespace

std::string kindText(const project::keys::Key& k) {
  std::string text = baseKind(k);
  std::vector<std::string> words;
  for (std::string_view w : k.value.wordList()) {
    if (!w.empty()) words.emplace_back(w);
  }
  if (!words.empty()) text += ": " + join(words, ", ");
  if (k.required) text += "; required";
  return text;
}

std::string keyMarkdown(const project::keys::Key& k, std::string_view placeTitle) {
  std::string_view in = placeTitle.starts_with("the top") ? " at " : " in ";
  std::string md = "**`" + std::string(k.name) + "`**" + std::string(in) + std::string(placeTitle) +
                   " — " + kindText(k) + "\n\n" + std::string(k.description) + "\n";
  if (!k.example.empty()) md += "\n```yaml\n" + std::string(k.example) + "\n```\n";
  return md;
}

}  // namespace morvend
