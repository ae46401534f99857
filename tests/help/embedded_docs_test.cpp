// The documents built into the program are the files of docs/, byte for
// byte: they are generated at build time, never copied by hand.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/run.hpp"
#include "help/docs.hpp"

namespace {

TEST(EmbeddedDocs, AreTheFiveDocumentsOfDocsAsWritten) {
  std::vector<std::string> names;
  for (const auto& doc : morvend::embeddedDocs()) {
    names.emplace_back(doc.name);
    auto file = std::filesystem::path(MORVEND_SOURCE_DIR) / "docs" / std::string(doc.name);
    EXPECT_EQ(doc.text, morvend_test::readFile(file)) << doc.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"agent.md", "changes.md", "morvend-cli.md",
                                             "morvend-howto.md", "onboarding.md"}));
}

}  // namespace
