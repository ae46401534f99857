// What a user installs: shell completions, the manual page, the package.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "harness/run.hpp"

namespace fs = std::filesystem;
using morvend_test::TempDir;

namespace {

const fs::path build = fs::path(MORVEND_BIN).parent_path();

// Runs a shell command and gives what it printed on stdout, and its status.
std::pair<std::string, int> shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  return {out, WEXITSTATUS(status)};
}

std::string complete(const std::string& line) {
  std::string script = (build / "completions" / "morvend.bash").string();
  std::string cmd = "bash -c 'source " + script + "; COMP_WORDS=(" + line +
                    "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _morvend; echo \"${COMPREPLY[*]}\"'";
  return shell(cmd).first;
}

TEST(Completion, CommandsSubCommandsAndFlagsFromTheUsageTexts) {
  EXPECT_EQ(complete("morvend ru"), "runs\n");
  EXPECT_EQ(complete("morvend runs w"), "wait watch web\n");
  EXPECT_EQ(complete("morvend runs start p --"), "--full --hold --junit --only --version --wait\n");
  EXPECT_EQ(complete("morvend runs results 12 --"), "--json --junit\n");
  EXPECT_EQ(complete("morvend runs evidence 12 --"), "--all --scenario --stall\n");
  EXPECT_EQ(complete("morvend projects gate p t --"),
            "--continue --json --rerun-failed --start --stop --wait --wait-stage\n");
  // Prose in a usage text that starts a line with "morvend" names no command.
  EXPECT_EQ(complete("morvend a"), "\n");
}

// `morvend help <TAB>` offers the command table's words, and after a family
// word its sub-commands, never file names.
TEST(Completion, HelpCompletesCommandWords) {
  EXPECT_EQ(complete("morvend help ru"), "runs\n");
  EXPECT_EQ(complete("morvend help v"), "validate version vm\n");
  EXPECT_EQ(complete("morvend help runs w"), "wait watch web\n");
  EXPECT_EQ(complete("morvend help cache \"\""), "drop list restore save\n");
  // The function turns the fall-back to file names off for help's words.
  std::string script = (build / "completions" / "morvend.bash").string();
  auto [opts, st] = shell("bash -c 'source " + script +
                          "; compopt() { echo \"compopt $*\"; }; COMP_WORDS=(morvend help zz); "
                          "COMP_CWORD=2; _morvend'");
  EXPECT_EQ(opts, "compopt +o default\n");
}

// zsh and fish show a description beside each word: the first sentence of
// the word's section of the manual.
TEST(Completion, ZshAndFishDescribeTheWords) {
  std::string fish = morvend_test::readFile(build / "completions" / "morvend.fish");
  EXPECT_NE(fish.find("complete -c morvend -f -n '__fish_use_subcommand' -a validate -d 'Checks a "
                      "project file"),
            std::string::npos)
      << fish;
  EXPECT_NE(fish.find("complete -c morvend -f -n '__fish_seen_subcommand_from help; and test "
                      "(count (commandline "
                      "-opc)) -eq 2' -a runs -d 'list, start, rerun"),
            std::string::npos);
  EXPECT_NE(fish.find("-a wait -d 'Waits"), std::string::npos);
  std::string zsh = morvend_test::readFile(build / "completions" / "_morvend");
  EXPECT_NE(zsh.find("'validate:Checks a project file"), std::string::npos) << zsh;
  EXPECT_NE(zsh.find("if [[ $cmd == help ]]"), std::string::npos);
}

TEST(ManPage, RendersWithoutWarnings) {
  fs::path page = build / "man" / "morvend.1";
  ASSERT_TRUE(fs::exists(page));
  auto [text, status] =
      shell("MANWIDTH=80 man --warnings -l " + page.string() + " 2>&1 >/dev/null");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, "");
  auto [rendered, st2] = shell("MANWIDTH=80 man -l " + page.string() + " 2>/dev/null | col -b");
  EXPECT_NE(rendered.find("morvend"), std::string::npos);
}

TEST(Package, InstallsAndRuns) {
  fs::path deb;
  for (const auto& e : fs::directory_iterator(build)) {
    if (e.path().extension() == ".deb") deb = e.path();
  }
  if (deb.empty()) GTEST_SKIP() << "no package built: run `make package` first";
  TempDir root;
  ASSERT_EQ(shell("dpkg -x " + deb.string() + " " + root.path().string()).second, 0);
  auto [out, status] =
      shell("MORVEND_URL=http://127.0.0.1:9 " + (root / "usr/bin/morvend").string() + " version");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(out.starts_with("morvend v")) << out;
  EXPECT_TRUE(fs::exists(root / "usr/share/bash-completion/completions/morvend"));
  EXPECT_TRUE(fs::exists(root / "usr/share/man/man1/morvend.1") ||
              fs::exists(root / "usr/share/man/man1/morvend.1.gz"));
  auto [deps, st] = shell("dpkg-deb -f " + deb.string() + " Depends");
  EXPECT_NE(deps.find("libcurl4"), std::string::npos) << deps;
}

// Debian's checker finds nothing to object to: a long description, a
// changelog, a copyright file, a compressed manual page.
TEST(Package, LintianFindsNothing) {
  fs::path deb;
  for (const auto& e : fs::directory_iterator(build)) {
    if (e.path().extension() == ".deb") deb = e.path();
  }
  if (deb.empty()) GTEST_SKIP() << "no package built: run `make package` first";
  if (shell("command -v lintian").second != 0)
    GTEST_SKIP() << "lintian is not installed (scripts/install-deps)";
  auto [report, status] = shell("lintian --no-cfg --fail-on error,warning " + deb.string());
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "") << report;
}

}  // namespace
