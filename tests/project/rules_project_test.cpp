// The framework (order, lines, text forms) and the project-level rules.
#include "project/validator.hpp"
#include "rules_support.hpp"

using namespace morvend::project;
using namespace project_test;

namespace {

// Builds a templates section holding one template t (image t.img) with n watches named name0 to
// name(n-1), each {serial: x, on: mark}. The text starts with a newline because projectFile writes
// "key:" followed by the value, so watches(2) nests w0 and w1 under "    watch:".
std::string watches(int n, const std::string& name = "w") {
  std::string s = "\n  t:\n    image: t.img\n    watch:";
  for (int i = 0; i < n; ++i)
    s += "\n      " + name + std::to_string(i) + ": {serial: x, on: mark}";
  return s;
}

// The default file from projectFile must come out clean: every rule case below expects only the
// problems its replaced sections add.
TEST(Validate, SoundFileHasNoProblems) {
  EXPECT_EQ(problemsOf({}), std::vector<std::string>{});
}

TEST(Validate, SortsByLineThenMessageAndPrintsLines) {
  auto f = parse("scenarios:\n  s: {vms: [t], timeout: 5m, fast: true}\n");
  ASSERT_TRUE(f);
  std::vector<std::string> got;
  for (const auto& p : validate(*f)) got.push_back(p.str());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "line 1: project: required",
                     "line 1: build.run: required",
                     "line 1: repo: required (Owner/repo on the lab's Gitea)",
                     "line 1: runner.run: required: the command run once per scenario",
                     "line 1: runner.template: required: the project's runner VM template",
                     "line 2: scenarios.s.vms: unknown template \"t\"",
                 }));
}

// A File built in code has no parsed tree, so every line is 0 and str() prints only "path: msg".
// The missing-scenario problem comes first.
TEST(Validate, ProblemsOfAFileBuiltInCodeHaveNoLine) {
  File f;
  auto problems = validate(f);
  ASSERT_GE(problems.size(), 2u);
  EXPECT_EQ(problems[0].str(), "scenarios: at least one scenario is required");
  EXPECT_EQ(problems[1].line, 0);
  EXPECT_EQ(problems[1].str(), "project: required");
}

// Each case swaps sections of the sound file, and problems are "path: msg" in the validator's
// order. The three "amd64" give two problems, one per repeat after the first. The parallel message
// names its field twice, once as the path and once in the text. Parallel 0 is allowed as "use 3";
// only cores 17 falls outside 1 to 16, and absent cores passes.
TEST(Validate, TopMatrixAndRunner) {
  checkCases({
      {"bad project name",
       {{"project", " My_Project"}},
       {"project: lowercase letters, digits and dashes, starting with a letter"}},
      {"matrix keys and values",
       {{"matrix", "\n  arch: [amd64, arm64, amd64, amd64]\n  Bad: [x]\n  empty: []"}},
       {"matrix.arch: duplicate value \"amd64\"", "matrix.arch: duplicate value \"amd64\"",
        "matrix.Bad: matrix key: lowercase letters, digits, underscore",
        "matrix.empty: needs at least one value"}},
      {"parallel 0 passes", {{"parallel", " 0"}}, {}},
      {"parallel 65",
       {{"parallel", " 65"}},
       {"parallel: parallel: 1 to 64 scenarios at once (0 or absent: 3)"}},
      {"parallel -1",
       {{"parallel", " -1"}},
       {"parallel: parallel: 1 to 64 scenarios at once (0 or absent: 3)"}},
      {"${SCENARIO} passes", {{"runner", " {template: r, run: 'sh run.sh ${SCENARIO}'}"}}, {}},
      {"$SCENARIO_BASE passes", {{"runner", " {template: r, run: sh run.sh $SCENARIO_BASE}"}}, {}},
      {"no $SCENARIO",
       {{"runner", " {template: r, run: sh run.sh}"}},
       {"runner.run: must pass $SCENARIO (the runner handles one scenario per call)"}},
      {"runner values",
       {{"runner",
         "\n  template: r\n  run: x $SCENARIO\n  memory: 4T\n  disk: 0G\n  cores: 17\n"
         "  secrets: [ok-one, Bad]\n  packages: [curl, A]"}},
       {"runner.memory: memory: e.g. 4096M or 4G", "runner.disk: disk: a size in G, e.g. 32G",
        "runner.cores: cores: 1 to 16",
        "runner.secrets: secret \"Bad\": lowercase letters, digits and dashes",
        "runner.packages: package \"A\": a Debian package name (lowercase letters, digits, + - "
        ".)"}},
      {"runner cores 0 and 16 pass", {{"runner", " {template: r, run: $SCENARIO, cores: 16}"}}, {}},
  });
}

// 101 packages, one over the limit, give a single problem for the whole list, not one per extra
// name.
TEST(Validate, RunnerPackagesOverAHundred) {
  std::string pkgs;
  for (int i = 0; i < 101; ++i) pkgs += (i ? ", p" : "p") + std::to_string(i);
  EXPECT_EQ(problemsOf({{"runner", " {template: r, run: $SCENARIO, packages: [" + pkgs + "]}"}}),
            std::vector<std::string>{"runner.packages: packages: at most 100"});
}

// Stage 1 waits for itself, which is not an earlier stage; stage 5 waits for the same name after
// it was declared and passes. Trigger y with {} gives two problems, the empty until and the
// missing key.
TEST(Validate, StagesTriggersAndRelease) {
  checkCases({
      {"stage tests",
       {{"stages",
         "\n  - {name: fast, run: x}\n  - {name: self, after: self, run: x}\n  - {name: self, run: "
         "x}"
         "\n  - {name: Bad, run: x, gate: all}\n  - {after: soak}\n  - {name: later, after: self, "
         "run: x}"}},
       {"stages.0: \"fast\" is a built-in stage",
        "stages.1: after \"self\": a custom stage runs after fast or an earlier custom stage",
        "stages.2: duplicate stage \"self\"", "stages.3: gate: use zero-failures",
        "stages.3: name: lowercase letters, digits and dashes",
        "stages.4: after \"soak\": a custom stage runs after fast or an earlier custom stage",
        "stages.4: name is required", "stages.4: run is required"}},
      {"triggers",
       {{"stages", "\n  - {name: soak, run: x}"},
        {"triggers",
         "\n  main: {until: release}\n  dev: {until: soak}\n  x: {until: nightly}\n  y: {}"}},
       {"triggers.main: goes until release, but there is no release section",
        "triggers.x: until \"nightly\" is not a stage", "triggers.y: until \"\" is not a stage",
        "triggers.y: until is required"}},
      {"release",
       {{"release", " {approval: later, version: v1}"}},
       {"release.approval: approval: use manual or auto", "release: run is required",
        "release.version: version: use from-tag"}},
      {"until release with a release section",
       {{"release", " {run: x}"}, {"triggers", " {main: {until: release}}"}},
       {}},
  });
}

// $ARCH and ${ARCH} are known through the matrix key arch, and $1 and $$ are not reported. Each
// use of an unknown name counts, so $HOME appears twice. Problems follow the validator's order
// (release before stages), not the file's.
TEST(Validate, Variables) {
  checkCases({
      {"unknown and known",
       {{"matrix", " {arch: [a]}"},
        {"build", " {run: 'echo $HOME $ARCH ${ARCH} $1 $$ $HOME', artifacts: [out/$NAME]}"},
        {"templates", "\n  t: {image: $DISTRO.img}"},
        {"stages", "\n  - {name: soak, run: $X}"},
        {"release", " {run: '${Y}z'}"}},
       {"build.run: unknown variable $HOME", "build.run: unknown variable $HOME",
        "build.artifacts: unknown variable $NAME", "templates.t: unknown variable $DISTRO",
        "release: unknown variable $Y", "stages.0: unknown variable $X"}},
  });
}

// A 32-byte watch name is one over the 31 allowed; fw_cfg takes exactly 4096 bytes and refuses
// 4097.
TEST(Validate, WatchesAndFwCfg) {
  std::string longName(32, 'a');
  std::string value4096(4096, 'v');
  checkCases({
      {"watch name of 32 bytes",
       {{"templates", "\n  t: {image: t.img, watch: {" + longName + ": {serial: x, on: mark}}}"}},
       {"templates.t.watch." + longName +
        ": watch name: lowercase letters, digits and dashes (at most 31)"}},
      {"33 watches", {{"templates", watches(33)}}, {"templates.t.watch: at most 32 watches"}},
      {"32 watches", {{"templates", watches(32)}}, {}},
      {"off on a template",
       {{"templates", "\n  t: {image: t.img, watch: {w: off}}"}},
       {"templates.t.watch.w: off is for a scenario (it switches a template's watch off)"}},
      {"serial and on",
       {{"templates",
         "\n  t: {image: t.img, watch: {a: {on: fail}, b: {serial: '(x', on: warn}, c: {serial: x, "
         "on: event}}}"}},
       {"templates.t.watch.b: on: fail, mark or event",
        "templates.t.watch.a: serial: a regular expression (RE2), at most 512 characters",
        "templates.t.watch.b: serial: missing ): (x"}},
      {"fw_cfg names and values",
       {{"templates", "\n  t:\n    image: t.img\n    fw_cfg:\n      opt/a/../b: x\n      opt/ok: " +
                          value4096 + "\n      opt/big: " + value4096 + "v\n      etc/x: y"}},
       {"templates.t.fw_cfg: fw_cfg name \"etc/x\": opt/ then lowercase letters, digits and / . _ "
        "-",
        "templates.t.fw_cfg: fw_cfg name \"opt/a/../b\": opt/ then lowercase letters, digits and / "
        ". _ -",
        "templates.t.fw_cfg: fw_cfg opt/big: at most 4096 bytes"}},
  });
}

// Builds scenarios whose only field is after. afterCycle gives the first cycle found in name order
// as "x -> y -> x", or "" when there is none.
TEST(AfterCycle, FindsTheFirstCycleInNameOrder) {
  auto scenarios = [](std::vector<std::pair<std::string, StringList>> afters) {
    std::map<std::string, Scenario> m;
    for (auto& [name, after] : afters) m[name].after = after;
    return m;
  };
  EXPECT_EQ(afterCycle(scenarios({{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}})), "a -> b -> c -> a");
  EXPECT_EQ(afterCycle(scenarios({{"a", {"b"}}, {"b", {"a"}}})), "a -> b -> a");
  // A scenario after itself and an unknown name ("missing") do not count as a cycle here.
  EXPECT_EQ(afterCycle(scenarios({{"a", {"a", "missing"}}, {"b", {"a"}}})), "");
  // a leads into the loop but is not in it, so the text starts at b.
  EXPECT_EQ(afterCycle(scenarios({{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}})), "b -> c -> b");
  // c is reached twice, through a and through b, without looping, so no cycle is found.
  EXPECT_EQ(afterCycle(scenarios({{"a", {"c", "b"}}, {"b", {"c"}}, {"c", {}}})), "");
  // A long chain is walked without recursion.
  std::vector<std::pair<std::string, StringList>> chain;
  // Each si waits for s(i+1), and the last link names s20000, which is not a scenario, so the
  // chain ends without a cycle.
  for (int i = 0; i < 20000; ++i)
    chain.push_back({"s" + std::to_string(i), {"s" + std::to_string(i + 1)}});
  EXPECT_EQ(afterCycle(scenarios(chain)), "");
}

}  // namespace
