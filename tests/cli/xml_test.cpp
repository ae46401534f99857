// XML escaping: what XML must escape, and what XML 1.0 cannot hold at all.
#include <gtest/gtest.h>

#include "cli/xml.hpp"

using morvend::xmlAttr;
using morvend::xmlText;

namespace {

TEST(Xml, EscapesAndReplaces) {
  struct Case {
    std::string in, text, attr;
  } cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
      {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; &apos;x&apos;"},
      {"a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
      {"]]>", "]]&gt;", "]]&gt;"},
      {"ünï €𝄞", "ünï €𝄞", "ünï €𝄞"},
      // Control characters, NUL and the non-characters U+FFFE, U+FFFF.
      {std::string("a\x01\x1b[0m\0b", 8), "a\uFFFD\uFFFD[0m\uFFFDb", "a\uFFFD\uFFFD[0m\uFFFDb"},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
      // Broken UTF-8: a stray continuation byte, a sequence cut short, an
      // overlong "/", a surrogate, a code point past U+10FFFF.
      {"x\x80y", "x\uFFFDy", "x\uFFFDy"},
      {"x\xc3", "x\uFFFD", "x\uFFFD"},
      {"\xc0\xaf", "\uFFFD\uFFFD", "\uFFFD\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xmlText(c.in), c.text) << c.in;
    EXPECT_EQ(xmlAttr(c.in), c.attr) << c.in;
  }
}

}  // namespace
