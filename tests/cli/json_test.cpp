#include <gtest/gtest.h>

#include "cli/json.hpp"

using morvend::Json;

namespace {

struct inner {
  std::string name;
  static constexpr auto fields() { return std::tuple{morvend::field("name", &inner::name)}; }
};

struct outer {
  int64_t id = 0;
  std::string status;
  bool stalled = false;
  double ratio = 0;
  std::optional<int64_t> idle;
  std::vector<inner> items;
  std::map<std::string, int64_t> counts;
  static constexpr auto fields() {
    return std::tuple{
        morvend::field("id", &outer::id),           morvend::field("status", &outer::status),
        morvend::field("stalled", &outer::stalled), morvend::field("ratio", &outer::ratio),
        morvend::field("idle_s", &outer::idle),     morvend::field("items", &outer::items),
        morvend::field("counts", &outer::counts)};
  }
};

}  // namespace

TEST(Json, DecodesLenientlyByAnyCase) {
  outer o;
  auto st = morvend::decodeJsonText(
      R"({"ID": 7, "Status": "passed", "unknown": [1], "idle_s": null, "items": [{"NAME": "a"}],
          "counts": {"b": 2, "a": 1}, "ratio": 2})",
      o);
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_EQ(o.id, 7);
  EXPECT_EQ(o.status, "passed");
  EXPECT_FALSE(o.idle);
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.items[0].name, "a");
  EXPECT_EQ(o.counts.at("b"), 2);
  EXPECT_EQ(o.ratio, 2);
}

TEST(Json, WrongKindsAreErrorsNotCrashes) {
  for (const char* text :
       {R"({"id": "7"})", R"({"id": 1.7})", R"({"items": {}})", R"([1])", "", "{"}) {
    outer o;
    EXPECT_FALSE(morvend::decodeJsonText(text, o)) << text;
  }
  outer o;
  auto st = morvend::decodeJsonText(R"({"id": "7", "status": "ok"})", o);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "json: cannot unmarshal string into field value.id of type int64");
  EXPECT_EQ(o.status, "ok");  // the rest is still decoded
}

TEST(Json, WritesLikeTheGoEncoder) {
  Json v = Json::object();
  v["b"] = "<a&b>\u2028";
  v["a"] = Json::array({1.0, 1e-7, nullptr, true});
  v["e"] = Json::object();
  v["f"] = Json::array();
  EXPECT_EQ(morvend::writeJson(v),
            R"({"b":"\u003ca\u0026b\u003e\u2028","a":[1,1e-7,null,true],"e":{},"f":[]})");
  EXPECT_EQ(morvend::writeJson(morvend::sortKeys(v), {.indent = true}),
            "{\n  \"a\": [\n    1,\n    1e-7,\n    null,\n    true\n  ],\n  \"b\": "
            "\"\\u003ca\\u0026b\\u003e\\u2028\",\n  \"e\": {},\n  \"f\": []\n}");
  EXPECT_EQ(morvend::writeJson(Json(std::string("a\xff\x01"))), R"("a\ufffd\u0001")");
}

TEST(Json, RecordsEncodeInDeclaredOrder) {
  outer o;
  o.id = 3;
  o.items = {{"x"}};
  EXPECT_EQ(
      morvend::writeJson(morvend::toJson(o)),
      R"({"id":3,"status":"","stalled":false,"ratio":0,"idle_s":null,"items":[{"name":"x"}],"counts":{}})");
}

TEST(Json, StringsReadBadUnicodeAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string text;  // the inside of a JSON string
    std::string want;
  } cases[] = {
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE2\x82", fffd + fffd},             // a sequence cut short: each byte
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate written as UTF-8
      {"\\ud800", fffd},
      {"\\udc00x", fffd + "x"},
      {"\\ud800\\u0041", fffd + "A"},
      {"\\ud800\\ud83d\\ude00", fffd + "\xF0\x9F\x98\x80"},  // the second high one pairs
      {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
      {"\\\\ud800", "\\ud800"},  // an escaped backslash, then plain text
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    auto v = morvend::parseJson("{\"k\":[\"" + c.text + "\"]}");
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ((*v)["k"][0].get<std::string>(), c.want) << c.text;
  }
  // Keys too; outside strings a bad byte is still not JSON, and the nesting
  // limit still holds.
  EXPECT_EQ(morvend::parseJson("{\"\\udfff\":1}")->begin().key(), fffd);
  EXPECT_FALSE(morvend::parseJson("[1,\xFF]"));
  EXPECT_FALSE(morvend::parseJson(std::string(1001, '[') + "\"\xFF\"" + std::string(1001, ']')));
}
