#include <gtest/gtest.h>

#include "cli/go_printf.hpp"

using morvend::goSprintf;

TEST(GoSprintf, WidthAndPrecisionOfTextCountRunes) {
  const std::string wide = "\u65e5\u672c";  // two runes, four columns on screen
  const std::string rocket = "\U0001F680";  // one rune, two columns
  const std::string accent = "e\u0301";     // two runes, one column
  struct Case {
    std::string got, want;
  } cases[] = {
      {goSprintf("[%-4s]", wide), "[" + wide + "  ]"},
      {goSprintf("[%4s]", wide), "[  " + wide + "]"},
      {goSprintf("[%-3s]", rocket), "[" + rocket + "  ]"},
      {goSprintf("[%3s]", accent), "[ " + accent + "]"},
      {goSprintf("[%.1s]", wide), "[\u65e5]"},
      {goSprintf("[%-3.1s]", wide), "[\u65e5  ]"},
      {goSprintf("[%-1s]", wide), "[" + wide + "]"},
      {goSprintf("[%-3s]", std::string("\xff")), "[\xff  ]"},
      {goSprintf("%-5d|%5.1f|%x|%%|%s", 42, 2.5, 255, std::string_view("sv")),
       "42   |  2.5|ff|%|sv"},
      {goSprintf("%s and %d", "text", int64_t{-7}), "text and -7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(GoSprintf, MissingArgumentIsAFormatError) {
  EXPECT_THROW(goSprintf("%s %s", "one"), fmt::format_error);
}

// %v writes any value as fmt's {} would, and %s does the same for a value that
// is not text, so messages moved from fmt::format keep every character.
TEST(GoSprintf, PlainValuesWriteAsFmtDoes) {
  const std::string wide = "\u65e5\u672c";
  struct Case {
    std::string got, want;
  } cases[] = {
      {goSprintf("%v|%v|%v|%v", 42, size_t{7}, int64_t{-3}, true), "42|7|-3|true"},
      {goSprintf("%v|%v|%v|%v", 1.5, 100.0, 1e20, 0.1), "1.5|100|1e+20|0.1"},
      {goSprintf("%v|%v", 'c', std::string("text")), "c|text"},
      {goSprintf("%s|%s|%s", 42, 2.25, false), "42|2.25|false"},
      {goSprintf("[%-4v]|[%4v]", wide, 7), "[" + wide + "  ]|[   7]"},
      {goSprintf("[%.1v]", wide), "[\u65e5]"},
      {goSprintf("%02d:%02d|%02x|%04x|%.3f", 5, 7, 10u, 0xabu, 1.0), "05:07|0a|00ab|1.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  for (double v : {0.1, 1.0 / 3, 12345678.9, 1e-7, -0.0, 2.5e15}) {
    EXPECT_EQ(goSprintf("%v", v), fmt::format("{}", v)) << v;
  }
}
