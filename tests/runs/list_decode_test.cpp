// The runs list decoded from its text run by run gives what a tree of the
// whole answer gave: the same records and the same first error, whatever
// the keys' case, repeats, kinds or Unicode.
#include <algorithm>

#include "cli/json.hpp"
#include "harness/run.hpp"
#include "runs/api_run.hpp"

namespace {

using morvend::apiRun;

struct listAnswer {
  std::vector<apiRun> runs;
  int64_t total = 0;
  std::optional<apiRun> newest;
  static constexpr auto fields() {
    return std::tuple{morvend::field("runs", &listAnswer::runs),
                      morvend::field("total", &listAnswer::total),
                      morvend::field("newest", &listAnswer::newest)};
  }
};

// The records and the error as text, to compare two decodings at once.
std::string outcome(const morvend::Status& st, const listAnswer& a) {
  return (st ? std::string("ok") : st.error().text) + " " + morvend::writeJson(morvend::toJson(a));
}

TEST(RunsListDecode, RunByRunGivesWhatTheWholeTreeGave) {
  const std::string cases[] = {
      R"({"runs":[{"id":1,"status":"passed","args":"demo main"},{"id":2,"stalled":true}]})",
      " \n{ \"runs\" : [ ] , \"total\" : 0 } \t",
      R"({"RUNS":[{"ID":3}],"Runs":[{"id":4}]})",
      R"({"Runs":[{"id":4}],"runs":[{"id":5}],"rUns":[{"id":6}]})",
      R"({"runs":[{"id":1}],"runs":[{"id":2},{"Id":3,"iD":4}]})",
      R"({"runs":[{"id":1.5},{"id":"x","status":7}],"total":"many"})",
      R"({"runs":[{"id":1},null,{"rerun_of":null,"idle_s":12}],"newest":{"id":9}})",
      R"({"runs":{"id":1},"total":3})",
      R"({"runs":"none","total":1e3})",
      R"({"runs":null,"newest":null})",
      R"({"total":-0,"unknown":[[[{"runs":[]}]]],"runs":[{"output":"caf\u00e9 \ud800 <b>"}]})",
      "{\"runs\":[{\"args\":\"caf\xe9\",\"kind\":\"\xf0\x9f\x98\x80\"}]}",
      R"({"runs":[{"id":18446744073709551615},{"id":-9223372036854775808}]})",
      R"([{"id":1}])",
      "null",
      "42",
      R"({"r\u0075ns":[{"id":8}]})",
  };
  for (const std::string& text : cases) {
    listAnswer whole, byRun;
    morvend::Status wholeSt = morvend::fail("not JSON");
    if (auto tree = morvend::parseJson(text)) wholeSt = morvend::decodeJson(*tree, whole);
    auto byRunSt = morvend::decodeJsonText(text, byRun);
    EXPECT_EQ(outcome(byRunSt, byRun), outcome(wholeSt, whole)) << text;
  }
}

TEST(RunsListDecode, TextsThatAreNotJsonGiveTheParsersErrors) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {R"({"runs":[{"id":1}])", "invalid JSON in the answer"},
      {R"({"runs":[]} x)", "invalid JSON in the answer"},
      {R"({"runs":[1e999]})", "invalid JSON in the answer"},
      {"{\"runs\":" + std::string(2000, '[') + std::string(2000, ']') + "}", "exceeded max depth"},
  };
  for (const auto& c : cases) {
    listAnswer a;
    auto st = morvend::decodeJsonText(c.text, a);
    ASSERT_FALSE(st) << c.text;
    EXPECT_EQ(st.error().text, c.error) << c.text;
    EXPECT_EQ(morvend::parseJson(c.text).error().text, c.error) << c.text;
  }
}

class RunsListMemory : public morvend_test::PortalTest {};

TEST_F(RunsListMemory, AListOfManyRunsTakesAFewTimesItsAnswer) {
  // 64 MiB of runs. As one tree and then the records they took about eight
  // times that, 560 MiB of address space with the program's own 80 MiB; run
  // by run they take under 250 MiB.
  const size_t MiB = size_t{1024} * 1024;
  const std::string record =
      R"({"id":%ID%,"kind":"pipeline","args":"demo main only=boot","status":"passed",)"
      R"("started_by":"ana","started_at":"2024-05-01T10:00:00Z","error":"","output":"",)"
      R"("rerun_of":null,"idle_s":null,"stalled":false,"stall_s":0,"last_line":"done",)"
      R"("output_bytes":12345})";
  std::string body = R"({"runs":[)";
  size_t count = 0;
  while (body.size() < 64 * MiB) {
    if (count > 0) body += ',';
    std::string one = record;
    one.replace(one.find("%ID%"), 4, std::to_string(100000 + count));
    body += one;
    ++count;
  }
  body += "]}";
  portal.on("GET", "/api/runs", portal_double::text(body, 200, "application/json"));
  body.clear();
  auto r = run({"runs", "list"}, {.addressSpace = 400 * MiB});
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 300);
  EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), count);
  EXPECT_TRUE(r.out.starts_with(
      "#100000 passed             pipeline     demo main only=boot                ana\n"))
      << r.out.substr(0, 200);
}

}  // namespace
