#pragma once
#include <string_view>
#include <vector>

namespace morvend {

// One document built into the program from docs/ at build time.
struct EmbeddedDoc {
  std::string_view name;  // file name, e.g. "morvend-cli.md"
  std::string_view text;
};

const std::vector<EmbeddedDoc>& embeddedDocs();

}  // namespace morvend
