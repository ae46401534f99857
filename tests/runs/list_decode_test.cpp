// The runs list decoded from its text run by run gives what a tree of the
// whole answer gave: the same records and the same first error, whatever
// the keys' case, repeats, kinds or Unicode.
#include <algorithm>
#include <filesystem>
#include <fstream>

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

// A runs list answer of at least `size` bytes, written to a file; the number
// of runs it holds.
size_t writeManyRuns(const std::filesystem::path& file, size_t size) {
  const std::string record =
      R"({"id":%ID%,"kind":"pipeline","args":"demo main only=boot","status":"passed",)"
      R"("started_by":"ana","started_at":"2024-05-01T10:00:00Z","error":"","output":"",)"
      R"("rerun_of":null,"idle_s":null,"stalled":false,"stall_s":0,"last_line":"done",)"
      R"("output_bytes":12345})";
  std::string body = R"({"runs":[)";
  body.reserve(size + 1024);
  size_t count = 0;
  while (body.size() < size) {
    if (count > 0) body += ',';
    std::string one = record;
    one.replace(one.find("%ID%"), 4, std::to_string(100000 + count));
    body += one;
    ++count;
  }
  body += "]}";
  std::ofstream(file, std::ios::binary) << body;
  return count;
}

TEST_F(RunsListMemory, AListOfManyRunsTakesAFewTimesItsAnswer) {
  // As one tree and then the records, a list took about eight times its
  // size; run by run, the answer and its records take about three.
  // Smaller where memory is not measured: the sanitizers slow the decoding
  // several times over.
  const size_t size = size_t{morvend_test::memoryIsMeasured ? 64 : 8} << 20;
  const auto file = tmp / "runs.json";
  const size_t count = writeManyRuns(file, size);
  // Read at each request: this process, which the program starts as a copy
  // of, holds none of it meanwhile.
  portal.on("GET", "/api/runs", [file](const portal_double::Request&) {
    return portal_double::text(morvend_test::readFile(file), 200, "application/json");
  });
  auto r = run({"runs", "list"});
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 300);
  EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), count);
  EXPECT_TRUE(r.out.starts_with(
      "#100000 passed             pipeline     demo main only=boot                ana\n"))
      << r.out.substr(0, 200);
  if (morvend_test::memoryIsMeasured) {
    EXPECT_LT(r.peakMemory, 4 * size) << (r.peakMemory >> 20) << " MiB";
  }
}

}  // namespace
