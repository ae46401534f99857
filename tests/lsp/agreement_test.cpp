// The diagnostics of `morvend lsp` and the lines of `morvend validate` for
// the same text: the same problems, in the same order, on the same lines,
// with the same words, over every project file the tests hold.
#include <filesystem>
#include <regex>
#include <sstream>

#include "lsp/lsp_session.hpp"
#include "project/validate.hpp"
#include "project/yaml_cases.hpp"

using namespace lsp_test;

namespace {

struct Fixture {
  std::string name;
  std::string text;
};

// Well-formed UTF-8: no stray continuation byte, overlong form, surrogate
// or code point past U+10FFFF.
bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    auto second = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

// A UTF-16LE file as an editor shows it: in UTF-8, its byte order mark
// gone. Other files as they are.
std::string asEditorText(const std::string& bytes) {
  if (!bytes.starts_with("\xFF\xFE")) return bytes;
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    unsigned u = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                            << 8;
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      unsigned lo =
          static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | u >> 6);
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | u >> 12);
      out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | u >> 18);
      out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// A project with a fault of every kind the rules know in a third of its
// entries, as bench/validate.sh makes them, small.
std::string manyProblems() {
  std::string y =
      "project: Many\nrepo: ''\nmatrix:\n  arch: [amd64, amd64]\n  Bad: []\n"
      "build:\n  run: make $DISTRO\n  artifacts: [out/$VERSION/x]\n"
      "runner:\n  template: runner\n  run: ./ci/run.sh\n  memory: 4T\n  cores: 40\n"
      "  secrets: [Key]\nparallel: 65\ntemplates:\n";
  for (int i = 0; i < 6; ++i) {
    bool bad = i % 3 == 0;
    y += "  t" + std::to_string(i) + ":\n";
    y += bad ? "    image: out/$DISTRO/t.qcow2\n    macs: [\"52-54-00-00-00-01\"]\n"
               "    memory: 2T\n    disks: [0G, 8G]\n    watch:\n      panic: {serial: \"(x\", on: "
               "stop}\n"
               "    usb_disks: [64G, 8G]\n    web: [UI=http:8080, api=http:0]\n"
             : "    image: out/$VERSION/t.qcow2\n    memory: 2G\n    web: [ui=https:8443]\n";
  }
  y += "checkpoints:\n  c0: {vms: [t0, nosuch], keep: {files: [\"../escape\"]}}\n  c1: {vms: "
       "[t1]}\n";
  y += "scenarios:\n";
  for (int i = 0; i < 12; ++i) {
    bool bad = i % 3 == 0;
    std::string n = std::to_string(i);
    y += "  s" + n + ":\n    vms: [t" + std::to_string(i % 6) + (bad ? ", missing" : "") + "]\n";
    y += "    nets: [uplink, lan]\n    networks:\n      lan: {subnet: " +
         std::string(bad ? "10.130." : "192.168.") + n + ".0/24}\n";
    if (!bad) y += "    timeout: 20m\n";
    if (i > 0) y += "    after: [s" + std::to_string(i - 1) + (bad ? ", ghost" : "") + "]\n";
    if (i % 5 == 0) y += std::string("    from: ") + (bad ? "nowhere" : "c1") + "\n";
  }
  y += "  s0x: {vms: [t1], timeout: 5m, after: [s11]}\n";
  y += "stages:\n  - {name: fast, run: x}\n  - {name: soak, after: later, gate: all}\n";
  y += "triggers:\n  main: {until: release}\n  dev: {until: nowhere}\n";
  return y;
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  namespace fs = std::filesystem;
  const fs::path source = MORVEND_SOURCE_DIR;
  out.push_back(
      {"examples/morvend.yaml", morvend_test::readFile(source / "examples/morvend.yaml")});
  for (const auto& e : fs::directory_iterator(source / "fuzz/corpus")) {
    out.push_back(
        {"fuzz/corpus/" + e.path().filename().string(), morvend_test::readFile(e.path())});
  }
  for (const auto& c : morvend_yaml_cases::malformed)
    out.push_back({std::string(c.name), std::string(c.text)});
  for (const auto& c : morvend_yaml_cases::wellFormed)
    out.push_back({std::string(c.name), std::string(c.text)});
  out.push_back({"a fault of every kind", manyProblems()});
  return out;
}

// What validate printed for the file, as "line message" texts: a problem's
// line counted from 0 and what follows "line N: "; a file that does not
// load, the line its error names first and the whole error.
std::vector<std::string> validateSays(const std::filesystem::path& file) {
  auto r = morvend_test::runMorvend({"validate", file.string()});
  if (r.code == 0) return {};
  std::string prefix = file.string() + ": ";
  std::vector<std::string> out;
  if (!morvend::project::validateFile(file.string()).loaded) {
    std::string error = r.err.substr(prefix.size());
    error.pop_back();  // its newline
    std::smatch m;
    int line = std::regex_search(error, m, std::regex("line (\\d+)")) ? std::stoi(m[1]) - 1 : 0;
    return {std::to_string(line) + " " + error};
  }
  std::istringstream lines(r.err);
  static const std::regex problem("line (\\d+): (.*)");
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    std::string rest = l.substr(prefix.size());
    EXPECT_TRUE(std::regex_match(rest, m, problem)) << l;
    out.push_back(std::to_string(std::stoi(m[1]) - 1) + " " + m[2].str());
  }
  return out;
}

std::vector<std::string> lspSays(const Json& diagnostics) {
  std::vector<std::string> out;
  for (const auto& d : diagnostics) {
    out.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + " " +
                  d["message"].get<std::string>());
  }
  return out;
}

TEST(LspAgreesWithValidate, OnEveryProjectFileOfTheTests) {
  morvend_test::TempDir dir;
  std::string input = initialize();
  std::vector<std::pair<Fixture, std::string>> opened;  // fixture, uri
  for (const auto& f : fixtures()) {
    std::string text = asEditorText(f.text);
    // An editor sends Unicode text: bytes that are not UTF-8 never reach
    // the server as they are.
    if (!validUtf8(text)) continue;
    std::string uri = "file:///fixtures/" + std::to_string(opened.size()) + ".yaml";
    input += didOpen(uri, 1, text);
    opened.push_back({f, uri});
  }
  auto s = runSession(input + shutdownAndExit());
  ASSERT_EQ(s.run.code, 0) << s.run.err;
  for (size_t i = 0; i < opened.size(); ++i) {
    const auto& [f, uri] = opened[i];
    auto file = dir.write(std::to_string(i) + ".yaml", f.text);
    auto expected = validateSays(file);
    Json published = lastPublished(s, uri);
    ASSERT_FALSE(published.is_null()) << f.name;
    EXPECT_EQ(lspSays(published["diagnostics"]), expected) << f.name;
  }
}

}  // namespace
