// `morvend validate` as a user runs it: what it prints where, and its exit code.
#include <filesystem>

#include "harness/run.hpp"
#include "project/validate.hpp"

using namespace morvend_test;

namespace {

// A sound project with three scenarios, only a of them fast, and one checkpoint. The tests write
// it out and edit copies of it.
const char* sound = R"(project: demo
repo: o/demo
build: {run: make}
runner: {template: r, run: ./run $SCENARIO}
templates:
  t: {image: t.img}
scenarios:
  a: {vms: [t], timeout: 5m, fast: true}
  b: {vms: [t], timeout: 5m}
  c: {vms: [t], timeout: 5m}
checkpoints:
  base: {vms: [t]}
)";

TEST(ValidateCommand, SoundFilePrintsTheOkLine) {
  TempDir dir;
  dir.write("morvend.yaml", sound);
  // Without a path, the command reads morvend.yaml in its working directory and prints that name.
  auto r = runMorvend({"validate"}, {.cwd = dir.path().string()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "morvend.yaml: ok (3 scenarios, 0 custom stages)\n");
  EXPECT_EQ(r.err, "");
  // A second path is ignored.
  auto two = runMorvend({"validate", (dir / "morvend.yaml").string(), "other.yaml"});
  EXPECT_EQ(two.code, 0) << two.err;
  // The first path is echoed exactly as it was given.
  EXPECT_EQ(two.out, (dir / "morvend.yaml").string() + ": ok (3 scenarios, 0 custom stages)\n");
}

TEST(ValidateCommand, ProblemsGoToStandardErrorInLineOrder) {
  TempDir dir;
  auto path = dir.write("p.yaml", std::string(sound) + "stages:\n  - {name: fast, run: x}\n" +
                                      "  - {name: soak, run: x}\n");
  std::string text = readFile(path);
  text.replace(text.find("  b: {vms: [t], timeout: 5m}"), 28, "  boot: {vms: [t]}");
  dir.write("p.yaml", text);
  auto r = runMorvend({"validate", path.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // Problems go to standard error only, one line each with the path in front, and the exit code is
  // 1.
  EXPECT_EQ(r.err,
            path.string() +
                ": line 9: scenarios.boot: timeout is required (e.g. 20m); a step without an "
                "end is marked LOST after it\n" +
                path.string() + ": line 14: stages.0: \"fast\" is a built-in stage\n");
}

TEST(ValidateCommand, LoadErrorIsOneLineAndNoRuleRuns) {
  TempDir dir;
  // The typo tmeout stops loading, so no rule runs: the missing repo, for one, is never reported.
  auto bad = dir.write("bad.yaml", "project: demo\nscenarios:\n  a: {tmeout: 5m}\n");
  auto r = runMorvend({"validate", bad.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            bad.string() +
                ": yaml: unmarshal errors:\n  line 3: field tmeout not found in type Scenario\n");
  auto missing = runMorvend({"validate"}, {.cwd = dir.path().string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "morvend.yaml: open morvend.yaml: no such file or directory\n");
  dir.write("empty.yaml", "");
  auto empty = runMorvend({"validate", "empty.yaml"}, {.cwd = dir.path().string()});
  // An empty file gives the loader's EOF message.
  EXPECT_EQ(empty.err, "empty.yaml: EOF\n");
}

TEST(ValidateCommand, TheExampleProjectFileIsSound) {
  // The example file in the source tree must pass, with five scenarios and two custom stages.
  std::string path = std::string(MORVEND_SOURCE_DIR) + "/examples/morvend.yaml";
  auto r = runMorvend({"validate", path});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, path + ": ok (5 scenarios, 2 custom stages)\n");
}

TEST(ValidateText, GivesTheSameLinesForTheMcpTool) {
  TempDir dir;
  auto path = dir.write("m.yaml", sound).string();
  auto ok = morvend::project::validateText(path);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.lines, std::vector<std::string>{path + ": ok (3 scenarios, 0 custom stages)"});
  auto outcome = morvend::project::validateFile(dir.write("n.yaml", "project: Demo\n").string());
  EXPECT_TRUE(outcome.loaded);
  EXPECT_FALSE(outcome.ok());
  ASSERT_GE(outcome.problems.size(), 2u);
  EXPECT_EQ(outcome.problems[0], "line 1: scenarios: at least one scenario is required");
  EXPECT_EQ(outcome.problems[1],
            "line 1: project: lowercase letters, digits and dashes, starting with a letter");
  // A missing file counts as not loaded, with the open error as its only problem.
  auto missing = morvend::project::validateFile((dir / "none.yaml").string());
  EXPECT_FALSE(missing.loaded);
  EXPECT_EQ(missing.problems, std::vector<std::string>{"open " + (dir / "none.yaml").string() +
                                                       ": no such file or directory"});
}

// A file far larger than any project file, or one without an end, is
// refused after reading just past the limit, never read whole.
TEST(ValidateCommand, AFileBeyondTheSizeLimitIsRefusedUnread) {
  TempDir dir;
  auto huge = dir.write("huge.yaml", "project: demo\n");
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);  // sparse: no disk used
  // A sparse 1 GiB file and /dev/zero, which never ends, are both refused at the 32 MiB limit with
  // the same message.
  for (const std::string& path : {huge.string(), std::string("/dev/zero")}) {
    auto r = runMorvend({"validate", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, path + ": read " + path + ": over 32 MiB, too large for a project file\n");
  }
  // The MCP tool reads through the same loader.
  auto endless = morvend::project::validateFile("/dev/zero");
  EXPECT_FALSE(endless.loaded);
  EXPECT_EQ(endless.problems,
            std::vector<std::string>{"read /dev/zero: over 32 MiB, too large for a project file"});
}

}  // namespace
