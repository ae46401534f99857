#pragma once
// Drives `morvend mcp` as an agent host would: JSON-RPC lines in, answer
// lines out, against the portal double.
#include <string>
#include <vector>

#include "harness/run.hpp"

namespace morvend_test {

using portal_double::Json;

class McpTest : public PortalTest {
 protected:
  // The lines joined with "\n", each ended by one.
  RunResult serve(const std::vector<std::string>& lines, RunOptions options = {}) {
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    options.input = input;
    return run({"mcp"}, options);
  }

  // One tools/call; the answer's result object (failing the test when the
  // answer is not exactly one result line).
  Json call(const std::string& tool, const Json& arguments, RunOptions options = {}) {
    Json req = {{"jsonrpc", "2.0"},
                {"id", 1},
                {"method", "tools/call"},
                {"params", {{"name", tool}, {"arguments", arguments}}}};
    auto r = serve({req.dump()}, std::move(options));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    auto answer = Json::parse(r.out, nullptr, false);
    if (answer.is_discarded() || !answer.contains("result") ||
        r.out.find('\n') != r.out.size() - 1) {
      ADD_FAILURE() << "answer: " << r.out;
      return Json();
    }
    return answer["result"];
  }

  // The tool's value, parsed from the answer's text; the test fails when the
  // tool reported an error, or when the structured result is not that same
  // value (an array: under the one key "runs"; no object: absent).
  Json value(const std::string& tool, const Json& arguments) {
    Json result = call(tool, arguments);
    EXPECT_FALSE(result.contains("isError")) << result.dump();
    auto text = result.value("/content/0/text"_json_pointer, std::string());
    auto v = Json::parse(text, nullptr, false);
    if (v.is_discarded()) ADD_FAILURE() << "text is not JSON: " << text;
    if (v.is_object()) {
      EXPECT_EQ(result.value("structuredContent", Json()), v) << tool;
    } else if (v.is_array()) {
      EXPECT_EQ(result.value("structuredContent", Json()), Json({{"runs", v}})) << tool;
    } else {
      EXPECT_FALSE(result.contains("structuredContent")) << tool;
    }
    return v;
  }

  // The text of a tool's error; the test fails when the tool succeeded.
  std::string toolError(const std::string& tool, const Json& arguments) {
    Json result = call(tool, arguments);
    EXPECT_EQ(result.value("isError", false), true) << result.dump();
    return result.value("/content/0/text"_json_pointer, std::string());
  }
};

}  // namespace morvend_test
