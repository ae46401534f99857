// A portal answer passed on by a tool is written from its text piece by
// piece; the result is the text a tree of it would have written.
#include "cli/json.hpp"
#include "cli/json_sorted.hpp"
#include "harness/run.hpp"

namespace {

// Each case is written two ways: parsed into a tree, then sorted and written; and written sorted
// straight from the text. The two must agree byte for byte. The cases cover whitespace, duplicate
// keys, escapes, lone surrogates, bytes that are not valid UTF-8, integers on both sides of the
// 64-bit limits, and number forms.
TEST(McpAnswerText, PieceByPieceWritesWhatTheTreeWrote) {
  const std::string cases[] = {
      R"({"b":1,"a":{"d":[3,2,{"z":null,"y":true}],"c":false},"A":"x"})",
      " \n{ } ",
      "[ ]",
      R"([{},[],[[]],{"k":{}}])",
      R"({"k":1,"k":2,"j":{"x":1},"j":[5]})",
      R"({"\u0062":1,"a\u0000b":"\u00e9\n\t\"\\\/<>&\u2028","":0})",
      R"(["\ud83d\ude00","\ud800x","\udc00"])",
      "[\"caf\xe9\",\"\xf0\x9f\x98\x80\",\"\xe2\x80\xa8\"]",
      "{\"k\xff\":1,\"k\xfe\":2}",
      R"([0,-0,7,-12,123456789012345678,1234567890123456789,18446744073709551615,
          18446744073709551616,-9223372036854775808,-9223372036854775809])",
      R"([1.0,1.50,-0.0,1e2,1E-7,1.5e-5,1e20,1e21,123.456e3,0.1,5e-324])",
      R"("just a text")",
      "-0",
      "null",
      R"({"runs":[{"id":1,"args":"demo main","stalled":false,"idle_s":null}]})",
  };
  for (const std::string& text : cases) {
    auto tree = morvend::parseJson(text);
    ASSERT_TRUE(tree) << text;
    auto sorted = morvend::sortedJson(text);
    ASSERT_TRUE(sorted) << text;
    EXPECT_EQ(*sorted, morvend::writeJson(morvend::sortKeys(*tree))) << text;
  }
}

// Failing texts must fail in sortedJson with the same error text parseJson gives, including 1001
// nested arrays and trailing data after a value.
TEST(McpAnswerText, TextsThatAreNotJsonGiveTheParsersErrors) {
  const std::string cases[] = {
      "", "{", "[1,]", "{\"a\":1} {}", "nul", std::string(1001, '[') + std::string(1001, ']'),
  };
  for (const std::string& text : cases) {
    auto sorted = morvend::sortedJson(text);
    ASSERT_FALSE(sorted) << text;
    EXPECT_EQ(sorted.error().text, morvend::parseJson(text).error().text) << text;
  }
}

}  // namespace
