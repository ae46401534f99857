// What `morvend lsp` publishes as a document is opened, changed and closed.
#include "lsp/lsp_session.hpp"

using namespace lsp_test;

namespace {

const std::string docUri = "file:///work/morvend.yaml";

const std::string sound = R"(project: demo
repo: o/demo
build: {run: make}
runner: {template: r, run: ./run $SCENARIO}
templates:
  t: {image: t.img}
scenarios:
  a: {vms: [t], timeout: 5m, fast: true}
)";

// The sound file with a scenario that lacks its timeout and a bad project
// name.
std::string faulty() {
  std::string text = sound + "  boot: {vms: [t]}\n";
  text.replace(0, 13, "project: Demo");
  return text;
}

Session openOne(const std::string& text, bool utf8 = false) {
  return runSession(initialize(utf8) + didOpen(docUri, 1, text) + shutdownAndExit());
}

TEST(LspDiagnostics, EachProblemOnItsKeyWithValidatesText) {
  auto s = openOne(faulty());
  EXPECT_EQ(s.run.code, 0) << s.run.err;
  Json p = lastPublished(s, docUri);
  EXPECT_EQ(p["version"], 1);
  EXPECT_EQ(summary(p["diagnostics"]),
            (std::vector<std::string>{
                "0:0-0:7 project: lowercase letters, digits and dashes, starting with a letter",
                "8:2-8:6 scenarios.boot: timeout is required (e.g. 20m); a step without an end "
                "is marked LOST after it"}));
  for (const auto& d : p["diagnostics"]) {
    EXPECT_EQ(d["severity"], 1);
    EXPECT_EQ(d["source"], "morvend");
  }
  EXPECT_EQ(lastPublished(openOne(sound), docUri)["diagnostics"], Json::array());
}

TEST(LspDiagnostics, ATextThatDoesNotLoadGivesOneDiagnosticOnItsLine) {
  struct Case {
    std::string text;
    int line;
    std::string message;  // its start
  };
  const std::vector<Case> cases = {
      {sound + "  b: {vms: [t], tmeout: 5m}\n", 8,
       "yaml: unmarshal errors:\n  line 9: field tmeout not found in type Scenario"},
      {sound + "  b: {vms: [t, timeout: 5m}\n", 8, "yaml: line 9: "},
      {sound + "  c: {vms: [t], timeout: 20}\n", 8,
       "line 9: bad duration \"20\" (use e.g. 20m, 1h30m)"},
      {"", 0, "EOF"},
      {"# only a comment\n", 0, "EOF"},
  };
  for (const auto& c : cases) {
    Json d = lastPublished(openOne(c.text), docUri)["diagnostics"];
    ASSERT_EQ(d.size(), 1u) << c.text;
    EXPECT_EQ(d[0]["range"]["start"]["line"], c.line) << c.text;
    EXPECT_TRUE(std::string(d[0]["message"]).starts_with(c.message)) << d[0]["message"];
  }
  // The range covers the line's content.
  Json d = lastPublished(openOne(cases[0].text), docUri)["diagnostics"];
  EXPECT_EQ(summary(d)[0], "8:2-8:27 " + cases[0].message);
}

// Columns count UTF-16 code units unless UTF-8 was agreed: "é" is one unit
// and two bytes, "😀" two units and four bytes.
TEST(LspDiagnostics, ColumnsInTheAgreedEncoding) {
  std::string text = sound;
  text.replace(text.find("build: {run: make}"), 18, "build: {on: \"é😀\", run: \"\"}");
  auto utf16 = summary(lastPublished(openOne(text), docUri)["diagnostics"]);
  auto utf8 = summary(lastPublished(openOne(text, true), docUri)["diagnostics"]);
  EXPECT_EQ(utf16, std::vector<std::string>{"2:19-2:22 build.run: required"});
  EXPECT_EQ(utf8, std::vector<std::string>{"2:22-2:25 build.run: required"});
}

TEST(LspDiagnostics, ChangesInRangesAndClosingClearTheList) {
  // Line 8 is "  a: {vms: [t], timeout: 5m}": "5m" becomes "" (no timeout),
  // then the whole text is replaced by the sound one, then closed.
  std::string line8 = "  a: {vms: [t], timeout: 5m, fast: true}";
  int at = static_cast<int>(line8.find("5m"));
  auto s = runSession(
      initialize() + didOpen(docUri, 1, sound) + didChangeRange(docUri, 2, 7, at, at + 2, "0") +
      request(50, "shutdown", nullptr) + frame({{"jsonrpc", "2.0"}, {"method", "exit"}}));
  auto all = published(s, docUri);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back()["version"], 2);
  EXPECT_EQ(summary(all.back()["diagnostics"]),
            std::vector<std::string>{"7:2-7:3 scenarios.a: timeout is required (e.g. 20m); a "
                                     "step without an end is marked LOST after it"});

  auto closed = runSession(initialize() + didOpen(docUri, 1, faulty()) + didClose(docUri) +
                           shutdownAndExit());
  Json last = lastPublished(closed, docUri);
  EXPECT_EQ(last["diagnostics"], Json::array());
  EXPECT_FALSE(last.contains("version"));
}

// A burst of changes: whatever the server skips, each publication is its
// version's, they go forward in versions, and the last is the newest's.
TEST(LspDiagnostics, ABurstOfChangesEndsWithTheNewestVersion) {
  // Each version's own problem: an unknown variable named after it.
  auto textOf = [](int v) {
    std::string text = sound;
    text.replace(text.find("$SCENARIO"), 9, "$SCENARIO $V" + std::to_string(v));
    return text;
  };
  std::string input = initialize() + didOpen(docUri, 1, textOf(1));
  for (int v = 2; v <= 60; ++v) input += didChange(docUri, v, textOf(v));
  auto s = runSession(input + shutdownAndExit());
  EXPECT_EQ(s.run.code, 0) << s.run.err;
  auto all = published(s, docUri);
  ASSERT_FALSE(all.empty());
  int last = 0;
  for (const auto& p : all) {
    int v = p["version"].get<int>();
    EXPECT_LT(last, v);
    last = v;
    ASSERT_EQ(p["diagnostics"].size(), 1u);
    EXPECT_EQ(p["diagnostics"][0]["message"],
              "runner.run: unknown variable $V" + std::to_string(v));
  }
  EXPECT_EQ(last, 60);
}

TEST(LspDiagnostics, NeverCallsThePortal) {
  portal_double::PortalDouble portal;
  auto s = runSession(initialize() + didOpen(docUri, 1, faulty()) + shutdownAndExit(),
                      {{"MORVEND_URL", portal.url()}});
  EXPECT_EQ(s.run.code, 0);
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
