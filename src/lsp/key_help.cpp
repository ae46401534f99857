#include "lsp/key_help.hpp"

#include "cli/text.hpp"

namespace morvend {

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

std::string keyMarkdown(const project::keys::Key& k, std::string_view placeTitle) {
  std::string_view in = placeTitle.starts_with("the top") ? " at " : " in ";
  std::string md = "**`" + std::string(k.name) + "`**" + std::string(in) + std::string(placeTitle) +
                   " — " + kindText(k) + "\n\n" + std::string(k.description) + "\n";
  if (!k.example.empty()) md += "\n```yaml\n" + std::string(k.example) + "\n```\n";
  return md;
}

}  // namespace morvend
