/*
 * Checks setFields, which applies key=value words to a JSON object in order, parsing each value by
 * the type of the value already under its key, and goValue, which prints a JSON value in the forms
 * of Go's default formatting. A bad word stops the work, but the words before it stay applied.
 */
#include <gtest/gtest.h>

#include "cli/go_value.hpp"
#include "cli/set_fields.hpp"

using morvend::Json;

namespace {

// The error text lists these keys sorted, whatever order they are given in here.
const std::vector<std::string> keys = {"usable", "max_ram_pct", "ram_floor_gb", "name"};

Json host() {
  // ram_floor_gb holds null, so a value given for it is stored as a string: 80 stays "80".
  return Json{{"usable", true}, {"max_ram_pct", 80}, {"ram_floor_gb", nullptr}, {"name", "x"}};
}

TEST(SetFields, ValuesTakeTheTypeOfTheCurrentValue) {
  // Booleans take 1, F and True; numbers take exponents and a leading plus and are stored as
  // doubles, so 1e3 becomes 1000.0; everything after the first '=' is the value, and it may be
  // empty for a string.
  struct Case {
    std::string word;
    Json want;  // the value stored under the key
  } cases[] = {
      {"usable=F", false},         {"usable=1", true},
      {"usable=True", true},       {"max_ram_pct=0.5", 0.5},
      {"max_ram_pct=1e3", 1000.0}, {"max_ram_pct=+7", 7.0},
      {"ram_floor_gb=80", "80"},   {"name=", ""},
      {"name=a=b", "a=b"},
  };
  for (const auto& c : cases) {
    Json o = host();
    auto st = morvend::setFields(o, {c.word}, keys);
    ASSERT_TRUE(st) << c.word << ": " << st.error().text;
    // The key is the text before the first '=', so "name=a=b" sets name to "a=b".
    std::string key = c.word.substr(0, c.word.find('='));
    EXPECT_EQ(o[key], c.want) << c.word;
  }
}

// Each bad word sits between two good ones: the first is applied, the third not, and nothing is
// rolled back. yes and maybe are refused as booleans; inf, NaN, a doubled sign and an empty value
// as numbers; an unknown key or a word without '=' gives the usage text with the sorted keys.
TEST(SetFields, ErrorsStopTheWork) {
  struct Case {
    std::string word, err;
  } cases[] = {
      {"usable=maybe", "usable: true or false"},
      {"usable=yes", "usable: true or false"},
      {"max_ram_pct=lots", "max_ram_pct: a number"},
      {"max_ram_pct=inf", "max_ram_pct: a number"},
      {"max_ram_pct=NaN", "max_ram_pct: a number"},
      {"max_ram_pct=+-3", "max_ram_pct: a number"},
      {"max_ram_pct=", "max_ram_pct: a number"},
      {"color=red", "\"color=red\": give key=value, keys: max_ram_pct, name, ram_floor_gb, usable"},
      {"usable", "\"usable\": give key=value, keys: max_ram_pct, name, ram_floor_gb, usable"},
  };
  for (const auto& c : cases) {
    Json o = host();
    auto st = morvend::setFields(o, {"name=changed", c.word, "usable=false"}, keys);
    ASSERT_FALSE(st) << c.word;
    EXPECT_EQ(st.error().text, c.err);
    EXPECT_EQ(o["name"], "changed");  // words before the bad one are applied
    EXPECT_EQ(o["usable"], true);     // words after it are not
  }
}

TEST(GoValue, DefaultForms) {
  Json v = {{"s", "t"},
            {"b", false},
            {"i", 3},
            {"f", 1e6},
            {"g", 0.5},
            {"l", {1, "a"}},
            {"m", {{"z", 1}, {"a", nullptr}}}};
  EXPECT_EQ(morvend::goValue(&v["s"]), "t");
  EXPECT_EQ(morvend::goValue(&v["b"]), "false");
  EXPECT_EQ(morvend::goValue(&v["i"]), "3");
  EXPECT_EQ(morvend::goValue(&v["f"]), "1e+06");
  EXPECT_EQ(morvend::goValue(&v["g"]), "0.5");
  EXPECT_EQ(morvend::goValue(&v["l"]), "[1 a]");
  // Map keys print sorted, so a comes before z, and null prints as <nil>.
  EXPECT_EQ(morvend::goValue(&v["m"]), "map[a:<nil> z:1]");
  // member yields a pointer that goValue prints as <nil> for a missing key.
  EXPECT_EQ(morvend::goValue(morvend::member(v, "missing")), "<nil>");
}

}  // namespace
