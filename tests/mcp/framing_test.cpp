// Line framing and raw JSON texts of the MCP server, in the process.
#include <unistd.h>

#include <thread>

#include "cli/raw_json.hpp"
#include "harness/run.hpp"
#include "mcp/line_reader.hpp"

namespace {

using morvend::LineReader;

// Calls next until it gives nothing, which marks the end of input.
std::vector<std::string> readAll(LineReader& r) {
  std::vector<std::string> lines;
  while (auto l = r.next()) lines.push_back(*l);
  return lines;
}

TEST(McpFraming, LinesArriveAsThePipeDeliversThem) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  LineReader reader(fds[0]);
  // Pieces split mid-line and mid-"\r\n": each line comes out whole, and a
  // line is handed out before the writer sends the next one.
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  ASSERT_EQ(write(fds[1], "c\r", 2), 2);
  // This piece ends "abc\r\n", holds "second" and an empty line, and starts a third line that
  // stays unfinished.
  ASSERT_EQ(write(fds[1], "\nsecond\n\nthi", 12), 12);
  EXPECT_EQ(reader.next(), "abc");
  EXPECT_EQ(reader.next(), "second");
  EXPECT_EQ(reader.next(), "");
  ASSERT_EQ(write(fds[1], "rd\r", 3), 3);
  // Closing the write end ends the input: the unfinished "rd\r" comes out as "third" without its
  // "\r", and every later next gives nothing.
  close(fds[1]);
  EXPECT_EQ(reader.next(), "third");
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(reader.next(), std::nullopt);
  close(fds[0]);
}

TEST(McpFraming, ALineAtTheLimitEndsTheInput) {
  morvend_test::TempDir dir;
  std::string atLimit(LineReader::maxLine, 'x');
  std::string under(LineReader::maxLine - 1, 'y');
  // A line one byte under maxLine is read, and one of maxLine bytes ends the input there: nothing
  // after it is read, whether or not a line end or another line follows.
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n" + under + "\nb", {"a", under, "b"}},
      {"a\n" + atLimit + "\nb\n", {"a"}},
      {"a\n" + atLimit, {"a"}},
      {"a\n" + under, {"a", under}},
  };
  for (const auto& c : cases) {
    auto path = dir.write("in", c.content);
    FILE* f = std::fopen(path.c_str(), "rb");
    LineReader reader(fileno(f));
    auto lines = readAll(reader);
    std::fclose(f);
    ASSERT_EQ(lines.size(), c.lines.size());
    EXPECT_TRUE(lines == c.lines);
  }
}

TEST(McpFraming, RawMembersKeepTheTextOfEachValue) {
  auto members = morvend::rawMembers(
      R"( { "id" : 1.50 , "m\u0065thod":"a}b" ,"p":{"x":[1,{"y":"]"}]},"n":null} )");
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].first, "id");
  EXPECT_EQ(members[0].second, "1.50");
  EXPECT_EQ(members[1].first, "method");
  EXPECT_EQ(members[1].second, "\"a}b\"");
  EXPECT_EQ(members[2].second, R"({"x":[1,{"y":"]"}]})");
  EXPECT_EQ(members[3].second, "null");
  EXPECT_EQ(morvend::compactJson("[ \"a \\\" <b>\" ,\t{ \"k\" : \"\xe2\x80\xa8\" } ]"),
            R"(["a \" \u003cb\u003e",{"k":"\u2028"}])");
}

}  // namespace
