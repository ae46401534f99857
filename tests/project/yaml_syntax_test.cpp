// `morvend validate` on files that are not YAML, and on YAML written in the
// less common forms of the language: a malformed file is one syntax error
// that names its line, and a well-formed one reads as what it says.
#include <string>

#include "harness/run.hpp"
#include "yaml_cases.hpp"

using namespace morvend_test;

namespace {

RunResult validate(const TempDir& dir, const std::string& text) {
  auto path = dir.write("morvend.yaml", text);
  return runMorvend({"validate", "morvend.yaml"}, {.cwd = dir.path().string()});
}

TEST(YamlSyntax, MalformedFilesAreOneSyntaxErrorAtTheirLine) {
  TempDir dir;
  for (const auto& c : morvend_yaml_cases::malformed) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::string(c.production) + ")");
    auto r = validate(dir, std::string(c.text));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    std::string head = "morvend.yaml: yaml: line " + std::to_string(c.line) + ": ";
    EXPECT_TRUE(r.err.starts_with(head)) << r.err;
    EXPECT_GT(r.err.size(), head.size() + 1) << "the parser's finding follows the line";
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

TEST(YamlSyntax, WellFormedFilesValidate) {
  TempDir dir;
  for (const auto& c : morvend_yaml_cases::wellFormed) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::string(c.production) + ")");
    auto r = validate(dir, std::string(c.text));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.starts_with("morvend.yaml: ok (")) << r.out;
  }
}

// UTF-16 as some Windows editors and shells save text, with and without a
// byte order mark; UTF-32 as YAML 1.2 also allows.
std::string encode(const std::string& ascii, int unit, bool big, bool bom) {
  std::string out;
  auto put = [&](uint32_t v) {
    for (int k = 0; k < unit; ++k) {
      int shift = 8 * (big ? unit - 1 - k : k);
      out += static_cast<char>((v >> shift) & 0xFF);
    }
  };
  if (bom) put(0xFEFF);
  for (unsigned char ch : ascii) put(ch);
  return out;
}

TEST(YamlSyntax, Utf16AndUtf32FilesReadAsTheirText) {
  const std::string sound =
      "project: demo\nrepo: o/demo\nbuild: {run: make}\n"
      "runner: {template: t, run: ./run $SCENARIO}\ntemplates:\n  t: {image: t.img}\n"
      "scenarios:\n  a: {vms: [t], timeout: 5m, fast: true}\n  b: {vms: [t], timeout: 5m}\n";
  TempDir dir;
  struct Form {
    int unit;
    bool big, bom;
  };
  for (Form f : {Form{2, false, true}, Form{2, true, true}, Form{2, false, false},
                 Form{2, true, false}, Form{4, false, true}, Form{4, true, false}}) {
    SCOPED_TRACE("unit " + std::to_string(f.unit) + (f.big ? " BE" : " LE") +
                 (f.bom ? " with BOM" : ""));
    auto r = validate(dir, encode(sound, f.unit, f.big, f.bom));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "morvend.yaml: ok (2 scenarios, 0 custom stages)\n");
  }
  // A high surrogate without its low half on the third line.
  std::string broken = encode("project: demo\nrepo: o/demo\nbuild: ", 2, false, true);
  broken += std::string(
      "\x00\xD8"
      "a\x00",
      4);
  auto r = validate(dir, broken);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend.yaml: yaml: line 3: invalid UTF-16\n");
}

}  // namespace
