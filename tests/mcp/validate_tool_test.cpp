// The validate tool reads a project file on the local disk and answers as
// `morvend validate` judges it.
#include <map>
#include <sstream>

#include "mcp/mcp_session.hpp"

using namespace morvend_test;

namespace {

class McpValidate : public McpTest {
 protected:
  // The tool's value, run in the temporary folder.
  Json validate(const Json& arguments) {
    Json req = {{"id", 1},
                {"method", "tools/call"},
                {"params", {{"name", "validate"}, {"arguments", arguments}}}};
    auto r = serve({req.dump()}, {.cwd = tmp.path().string()});
    EXPECT_EQ(r.code, 0);
    auto answer = Json::parse(r.out, nullptr, false);
    EXPECT_FALSE(answer.is_discarded()) << r.out;
    EXPECT_FALSE(answer["result"].contains("isError")) << r.out;
    return Json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  }

  // What `morvend validate <path>` prints on standard error, each line
  // without the "<path>: " in front.
  std::vector<std::string> commandProblems(const std::string& path) {
    auto r = run({"validate", path}, {.cwd = tmp.path().string()});
    EXPECT_EQ(r.code, 1);
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string l; std::getline(in, l);) {
      EXPECT_EQ(l.rfind(path + ": ", 0), 0u) << l;
      lines.push_back(l.substr(path.size() + 2));
    }
    return lines;
  }
};

TEST_F(McpValidate, ASoundFileIsOkWithItsScenarioCount) {
  std::string sound = readFile(std::filesystem::path(MORVEND_SOURCE_DIR) / "examples/morvend.yaml");
  tmp.write("morvend.yaml", sound);
  tmp.write("sub/other.yaml", sound);
  auto r = run({"validate"}, {.cwd = tmp.path().string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // "morvend.yaml: ok (N scenarios, M custom stages)"
  int scenarios = std::stoi(r.out.substr(r.out.find('(') + 1));
  ASSERT_GT(scenarios, 0);
  Json expected = {{"ok", true}, {"problems", Json::array()}, {"scenarios", scenarios}};
  EXPECT_EQ(validate(Json::object()), expected);
  EXPECT_EQ(validate({{"path", ""}}), expected);
  EXPECT_EQ(validate({{"path", "sub/other.yaml"}}), expected);
  EXPECT_TRUE(portal.requests().empty());
}

TEST_F(McpValidate, ProblemsComeInTheValidatorsOrder) {
  std::string text = readFile(std::filesystem::path(MORVEND_SOURCE_DIR) / "examples/morvend.yaml");
  auto swap = [&](const std::string& from, const std::string& to) {
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  swap("project: edgebox", "project: Edge_Box");
  swap("parallel: 4", "parallel: 65");
  swap("repo: netlab/edgebox", "repo: \"\"");
  tmp.write("bad.yaml", text);
  auto problems = commandProblems("bad.yaml");
  ASSERT_EQ(problems.size(), 3u);
  Json v = validate({{"path", "bad.yaml"}});
  EXPECT_EQ(v["problems"], Json(problems));
  EXPECT_EQ(v["ok"], false);
  EXPECT_GT(v["scenarios"].get<int>(), 0);
}

TEST_F(McpValidate, AFileThatDoesNotLoadIsAnAnswerWithTheLoadError) {
  tmp.write("broken.yaml", "project: [unclosed\n");
  tmp.write("unknown.yaml", "project: p\nscenarios:\n  a:\n    templat: x\n  b:\n    templat: y\n");
  for (std::string path : {"morvend.yaml", "broken.yaml", "unknown.yaml"}) {
    // The command prints "<path>: <load error>", which may span lines.
    auto r = run({"validate", path}, {.cwd = tmp.path().string()});
    ASSERT_EQ(r.code, 1);
    ASSERT_EQ(r.err.rfind(path + ": ", 0), 0u);
    std::string loadError = r.err.substr(path.size() + 2, r.err.size() - path.size() - 3);
    Json args = path == "morvend.yaml" ? Json::object() : Json{{"path", path}};
    EXPECT_EQ(validate(args), Json({{"ok", false}, {"problems", {loadError}}})) << path;
  }
}

// The server's standard input is the host's stream of requests: read as a
// project file, it would swallow the requests after the call.
TEST_F(McpValidate, TheServersOwnStreamsAreNoProjectFile) {
  for (std::string path : {"/dev/stdin", "/proc/self/fd/0", "/dev/stdout"}) {
    Json call = {{"id", 1},
                 {"method", "tools/call"},
                 {"params", {{"name", "validate"}, {"arguments", {{"path", path}}}}}};
    Json ping = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "ping"}};
    auto r = serve({call.dump(), ping.dump()}, {.cwd = tmp.path().string()});
    EXPECT_EQ(r.code, 0) << path;
    // The call runs beside the reader, so the two answers come in either order.
    std::map<int, Json> answers;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) {
      auto answer = Json::parse(l);
      answers[answer["id"].get<int>()] = answer;
    }
    ASSERT_EQ(answers.size(), 2u) << path << ": " << r.out;
    ASSERT_TRUE(answers.contains(1) && answers.contains(2)) << path << ": " << r.out;
    auto value = Json::parse(answers[1]["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(value["ok"], false) << path;
    EXPECT_NE(value["problems"][0].get<std::string>().find("carries the protocol"),
              std::string::npos)
        << path;
  }
}

}  // namespace
