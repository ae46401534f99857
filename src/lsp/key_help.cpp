#include "lsp/key_help.hpp"

#include <string>
#include <vector>

#include "cli/text.hpp"

namespace morvend {

namespace {

// A name of the file as the form writes it.
std::string codeText(std::string_view name, Markup m) {
  return m == Markup::markdown ? "`" + std::string(name) + "`" : std::string(name);
}

// The name a text is about, at its head.
std::string headText(std::string_view name, Markup m) {
  return m == Markup::markdown ? "**" + codeText(name, m) + "**" : std::string(name);
}

// An example after a blank line: a YAML block, or its lines as they are.
std::string exampleText(std::string_view yaml, Markup m) {
  if (m == Markup::markdown) return "\n```yaml\n" + std::string(yaml) + "\n```\n";
  return "\n" + std::string(yaml) + "\n";
}

}  // namespace

std::string kindText(const project::keys::Key& k) {
  std::string text = project::keys::typeText(k);
  std::vector<std::string> words;
  for (std::string_view w : k.value.wordList()) {
    if (!w.empty()) words.emplace_back(w);
  }
  if (!words.empty()) text += ": " + join(words, ", ");
  if (k.required) text += "; required";
  return text;
}

std::string keyHelp(const project::keys::Key& k, std::string_view placeTitle, Markup m) {
  std::string_view in = placeTitle.starts_with("the top") ? " at " : " in ";
  std::string text = headText(k.name, m) + std::string(in) + std::string(placeTitle) + " — " +
                     kindText(k) + "\n\n" + std::string(k.description) + "\n";
  if (!k.example.empty()) text += exampleText(k.example, m);
  return text;
}

std::string entryHelp(std::string_view name, const project::keys::Key& owner, Markup m) {
  return headText(name, m) + ": " + std::string(owner.entry) + ", an entry of " +
         codeText(owner.name, m) + "\n";
}

}  // namespace morvend
