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

TEST(ManPage, RendersWithoutWarnings) {
  fs::path page = build / "man" / "morvend.1";
  ASSERT_TRUE(fs::exists(page));
  auto [text, status] = shell("MANWIDTH=80 man --warnings -l " + page.string() + " 2>&1 >/dev/null");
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
  auto [out, status] = shell("MORVEND_URL=http://127.0.0.1:9 " + (root / "usr/bin/morvend").string() + " version");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(out.starts_with("morvend v")) << out;
  EXPECT_TRUE(fs::exists(root / "usr/share/bash-completion/completions/morvend"));
  EXPECT_TRUE(fs::exists(root / "usr/share/man/man1/morvend.1") || fs::exists(root / "usr/share/man/man1/morvend.1.gz"));
  auto [deps, st] = shell("dpkg-deb -f " + deb.string() + " Depends");
  EXPECT_NE(deps.find("libcurl4"), std::string::npos) << deps;
}

}  // namespace
