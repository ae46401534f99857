// Hover and completion of `morvend lsp`, on texts that load and on texts
// half typed.
#include "lsp/lsp_session.hpp"

using namespace lsp_test;

namespace {

const std::string uri = "file:///p/morvend.yaml";

const std::string file = R"(project: demo
repo: o/demo
build: {run: make}
runner:
  template: r
  run: ./run $SCENARIO
templates:
  web: {image: w.img}
  db: {image: d.img}
checkpoints:
  base: {vms: [db]}
scenarios:
  boot:
    vms: [web, db]
    nets: [uplink, lan]
    timeout: 5m
  load:
    vms: []
    from: 
    after: 
    on_fail: 
    helper: [
    ti
)";

Json position(int line, int character) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

// Asks each request in one session; the answers by request, in order.
std::vector<Json> ask(const std::string& method, const std::vector<std::pair<int, int>>& at,
                      const std::string& opening = initialize()) {
  std::string input = opening + didOpen(uri, 1, file);
  for (size_t i = 0; i < at.size(); ++i) {
    input += request(100 + static_cast<int>(i), method, position(at[i].first, at[i].second));
  }
  auto s = runSession(input + shutdownAndExit());
  EXPECT_EQ(s.run.code, 0) << s.run.err;
  std::vector<Json> out;
  for (size_t i = 0; i < at.size(); ++i)
    out.push_back(answer(s, 100 + static_cast<int>(i))["result"]);
  return out;
}

std::vector<std::string> labels(const Json& result) {
  std::vector<std::string> out;
  for (const auto& i : result["items"]) out.push_back(i["label"]);
  return out;
}

bool has(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

TEST(LspHover, AKeyIsExplainedInItsPlace) {
  auto h = ask("textDocument/hover", {{2, 9}, {5, 3}, {13, 5}, {12, 3}, {0, 11}, {14, 20}});
  // build.run and runner.run: two keys of the same name.
  ASSERT_TRUE(h[0].is_object());
  EXPECT_EQ(h[0]["contents"]["kind"], "markdown");
  std::string build = h[0]["contents"]["value"], runner = h[1]["contents"]["value"];
  EXPECT_NE(build, runner);
  EXPECT_NE(build.find("**`run`** in the build"), std::string::npos) << build;
  EXPECT_NE(runner.find("**`run`** in the runner"), std::string::npos) << runner;
  EXPECT_NE(runner.find("$SCENARIO"), std::string::npos) << runner;
  EXPECT_NE(runner.find("```yaml\nrun: "), std::string::npos) << runner;
  EXPECT_EQ(h[0]["range"], Json::parse(R"({"start": {"line": 2, "character": 8},
                                           "end": {"line": 2, "character": 11}})"));
  std::string vms = h[2]["contents"]["value"];
  EXPECT_NE(vms.find("**`vms`** in a scenario — list of text; required"), std::string::npos) << vms;
  EXPECT_NE(std::string(h[3]["contents"]["value"]).find("a scenario"), std::string::npos);
  // Values are no keys.
  EXPECT_TRUE(h[4].is_null());
  EXPECT_TRUE(h[5].is_null());
}

// eglot without a markdown mode takes plain text only, and says so: the
// same words, without marks it would show as they are.
TEST(LspHover, PlainTextForAClientThatTakesNoMarkdown) {
  const std::string opening = initializeWith(Json::parse(R"({"textDocument": {
      "hover": {"contentFormat": ["plaintext"]},
      "completion": {"completionItem": {"documentationFormat": ["plaintext"]}}}})"));
  auto h = ask("textDocument/hover", {{5, 3}, {12, 3}}, opening);
  auto c = ask("textDocument/completion", {{22, 6}}, opening);
  ASSERT_TRUE(h[0].is_object() && h[1].is_object() && !c[0]["items"].empty());
  std::vector<Json> texts = {h[0]["contents"], h[1]["contents"], c[0]["items"][0]["documentation"]};
  for (const Json& t : texts) {
    EXPECT_EQ(t["kind"], "plaintext") << t;
    std::string value = t["value"];
    EXPECT_EQ(value.find_first_of("*`"), std::string::npos) << value;
  }
  EXPECT_EQ(h[0]["contents"]["value"].get<std::string>(),
            "run in the runner — text; required\n\n"
            "The runner script, called once per scenario: it must pass $SCENARIO.\n\n"
            "run: ./ci/run.sh $SCENARIO\n");
  EXPECT_EQ(h[1]["contents"]["value"].get<std::string>(),
            "boot: a scenario, an entry of scenarios\n");
  // A client that names markdown among its formats gets it.
  auto md = ask("textDocument/hover", {{5, 3}}, initializeWith(Json::parse(R"({"textDocument":
      {"hover": {"contentFormat": ["markdown", "plaintext"]}}})")));
  EXPECT_EQ(md[0]["contents"]["kind"], "markdown");
}

TEST(LspCompletion, KeysOfThePlaceAndNamesTheFileDefines) {
  // The text does not load (its last line is a half-typed key).
  auto c = ask("textDocument/completion",
               {{22, 6}, {17, 10}, {18, 10}, {19, 11}, {20, 13}, {21, 13}, {0, 0}, {13, 10}});
  auto keys = labels(c[0]);
  EXPECT_TRUE(has(keys, "timeout"));
  for (const char* there : {"vms", "from", "after", "on_fail", "helper"})
    EXPECT_FALSE(has(keys, there)) << there << " is in the mapping already";
  EXPECT_FALSE(has(keys, "image"));  // a template's
  const Json& timeout =
      c[0]["items"][std::find(keys.begin(), keys.end(), "timeout") - keys.begin()];
  EXPECT_EQ(timeout["textEdit"]["newText"], "timeout: ");
  EXPECT_EQ(timeout["textEdit"]["range"], Json::parse(R"({"start": {"line": 22, "character": 4},
                                                           "end": {"line": 22, "character": 6}})"));
  EXPECT_NE(std::string(timeout["documentation"]["value"]).find("duration"), std::string::npos);
  EXPECT_EQ(labels(c[1]), (std::vector<std::string>{"web", "db"}));  // vms: templates
  EXPECT_EQ(labels(c[2]), std::vector<std::string>{"base"});         // from: checkpoints
  EXPECT_EQ(labels(c[3]), std::vector<std::string>{"boot"});         // after: other scenarios
  EXPECT_EQ(labels(c[4]), (std::vector<std::string>{"continue", "pause", "stop-run",
                                                    "stop-scenario"}));  // on_fail's words
  EXPECT_EQ(labels(c[5]), std::vector<std::string>{});                   // helper: load has no nets
  auto top = labels(c[6]);
  EXPECT_TRUE(has(top, "project"));  // the key of the line itself
  EXPECT_TRUE(has(top, "release"));
  EXPECT_FALSE(has(top, "scenarios"));
  EXPECT_EQ(labels(c[7]), (std::vector<std::string>{"web", "db"}));  // in the flow list
}

TEST(LspCompletion, KeysTheMappingHasAreLeftOut) {
  struct Case {
    std::string text;
    int line, character;  // where completion is asked
    std::vector<std::string> offered, left;
  };
  const std::vector<Case> cases = {
      // An indented blank line between keys: those above and below are there.
      {"project: p\nrepo: o/p\nscenarios:\n  a:\n    vms: [x]\n    \n    timeout: 5m\n",
       5,
       4,
       {"after", "nets"},
       {"vms", "timeout"}},
      // A list item of records opens its own mapping: the item above is another.
      {"project: p\nstages:\n  - name: a\n    run: x\n  - na", 4, 6, {"name", "run"}, {}},
      // Inside an item: its first key, on the dash line, is there.
      {"project: p\nstages:\n  - name: a\n    ", 3, 4, {"run"}, {"name"}},
  };
  for (const auto& k : cases) {
    std::string input = initialize(false) + didOpen(uri, 1, k.text) +
                        request(7, "textDocument/completion", position(k.line, k.character));
    auto got = labels(answer(runSession(input + shutdownAndExit()), 7)["result"]);
    for (const auto& o : k.offered) EXPECT_TRUE(has(got, o)) << o << " in:\n" << k.text;
    for (const auto& l : k.left) EXPECT_FALSE(has(got, l)) << l << " in:\n" << k.text;
  }
}

}  // namespace
