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
