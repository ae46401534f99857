// The part file a download writes through, at each moment a signal may land:
// open, moved into place, its name taken by another file, gone. Each case
// runs in a child process that the signal ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "cli/part_file.hpp"
#include "harness/run.hpp"

namespace {

namespace fs = std::filesystem;
using morvend::PartFile;
using morvend_test::readFile;
using morvend_test::TempDir;

// The signal that ended the child running body; 0 if it exited.
int endedBy(const std::function<void()>& body) {
  // fork gives the child a copy of the parent's memory, so the captures in body stay usable, and a
  // signal that ends the child cannot end the test runner.
  pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit skips the atexit work and the stdio buffers inherited from the parent; a body that
    // returns normally reports 0.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that exits, with 0 or with the 1 the bodies use for a failed setup, gives 0, so a test
  // expecting a signal also fails when the setup failed.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Lists by file name only the entries directly in folder; an empty set means nothing was left
// behind.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

void put(const fs::path& p, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete once put returns.
  std::ofstream(p, std::ios::binary) << content;
}

// beside is given the final path and fresh a folder, a prefix and a suffix; both hold written data
// when SIGTERM ends the child, and both must be gone.
TEST(PartFile, ASignalRemovesEveryOpenPartFile) {
  TempDir tmp;
  std::string dir = tmp.path().string();
  int sig = endedBy([&] {
    auto beside = PartFile::beside(dir + "/a");
    auto fresh = PartFile::fresh(dir, ".x-", ".part");
    if (!beside || !fresh || !(*beside)->write("half") || !(*fresh)->write("half")) _exit(1);
    std::raise(SIGTERM);
  });
  EXPECT_EQ(sig, SIGTERM);
  EXPECT_EQ(names(tmp.path()), std::set<std::string>{});
}

TEST(PartFile, ASignalLeavesAFileMovedIntoPlaceAndWhatTookItsOldName) {
  TempDir tmp;
  std::string dir = tmp.path().string();
  int sig = endedBy([&] {
    auto done = PartFile::beside(dir + "/x");
    auto other = PartFile::fresh(dir, ".x-", ".part");
    // After moveTo, x holds "whole"; other still has its own random name open and must still be
    // removed by the signal.
    if (!done || !other || !(*done)->write("whole") || !(*done)->moveTo(dir + "/x")) _exit(1);
    // Another file now has the moved one's former name; both guards live.
    put(dir + "/x.part", "another's");
    std::raise(SIGINT);
  });
  EXPECT_EQ(sig, SIGINT);
  // The guard of done no longer removes x.part although a file by that name now exists, and x is
  // left too.
  EXPECT_EQ(names(tmp.path()), (std::set<std::string>{"x", "x.part"}));
  EXPECT_EQ(readFile(tmp / "x"), "whole");
  EXPECT_EQ(readFile(tmp / "x.part"), "another's");
}

// A part file made on another thread while a signal's handler runs may come
// after the handler looked at the guards: it removes itself at once.
std::atomic<bool> handling{false}, madeOne{false};

// Runs as a guard's restore inside the signal handler: it tells the maker thread that the handler
// has started, then spins until the maker has tried to create its file, so that the creation falls
// while the handler runs.
void waitForTheMaker(const void*) noexcept {
  handling = true;
  while (!madeOne) {
  }
}

// The child reports over a pipe what fresh returned, since the parent cannot see the child's
// results otherwise.
TEST(PartFile, OneMadeWhileASignalEndsTheProcessRemovesItself) {
  TempDir tmp;
  std::string dir = tmp.path().string();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  int sig = endedBy([&] {
    std::thread maker([&] {
      while (!handling) {
      }
      auto late = PartFile::fresh(dir, ".x-", ".part");
      // The test expects fresh to fail with the interrupted-call text, naming its six-X pattern,
      // and to leave no file.
      std::string said = late ? "made" : late.error().text;
      (void)!write(report[1], said.data(), said.size());
      // Set only after the report is written, so the handler cannot let the process end before the
      // pipe holds the words.
      madeOne = true;
    });
    morvend::RestoreOnSignal guard(&waitForTheMaker, nullptr);
    std::raise(SIGTERM);
    maker.join();
  });
  // The parent closes its copy of the write end; with the child gone, read returns what was
  // written or 0.
  close(report[1]);
  char buf[512];
  ssize_t n = read(report[0], buf, sizeof buf);
  close(report[0]);
  EXPECT_EQ(sig, SIGTERM);
  // An n of 0 or -1 gives an empty string, so a missing report fails as a mismatch instead of
  // reading unset bytes.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
            "open " + dir + "/.x-XXXXXX.part: interrupted system call");
  EXPECT_EQ(names(tmp.path()), std::set<std::string>{});
}

// ".m-" plus six random characters plus ".part" is 3 + 6 + 5 = 14 characters, matching the XXXXXX
// pattern in the error text.
TEST(PartFile, FreshNamesAreNewHiddenAndNeverReserved) {
  TempDir tmp;
  std::string dir = tmp.path().string();
  put(tmp / "keep", "mine");
  std::set<std::string> seen;
  // Every file stays open, so its name is still taken when the next fresh is called.
  std::vector<std::unique_ptr<PartFile>> open;  // all held: none may take another's name
  for (int i = 0; i < 50; ++i) {
    auto p = PartFile::fresh(dir, ".m-", ".part", {"keep"});
    ASSERT_TRUE(p) << p.error().text;
    std::string name = fs::path((*p)->name()).filename().string();
    EXPECT_TRUE(name.starts_with(".m-") && name.ends_with(".part") && name.size() == 14) << name;
    EXPECT_TRUE(seen.insert(name).second) << name;
    open.push_back(std::move(*p));
  }
  // Destroying the holders removes every part file, leaving only keep, its content unchanged.
  open.clear();
  EXPECT_EQ(names(tmp.path()), std::set<std::string>{"keep"});
  EXPECT_EQ(readFile(tmp / "keep"), "mine");
  auto missing = PartFile::fresh(dir + "/nowhere", ".m-", ".part");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text,
            "open " + dir + "/nowhere/.m-XXXXXX.part: no such file or directory");
}

TEST(PartFile, WriteWholeLeavesThePathAsItWasWhenTheMoveFails) {
  TempDir tmp;
  fs::create_directories(tmp / "taken");
  put(tmp / "taken/inside", "old");
  // The target is a nonempty directory, so the rename from taken.part fails with EISDIR; the part
  // file must be removed and the directory left as it was.
  auto st = morvend::writeWhole((tmp / "taken").string(), "new", {.mode = 0600});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "rename " + (tmp / "taken.part").string() + " " +
                                 (tmp / "taken").string() + ": is a directory");
  EXPECT_EQ(names(tmp.path()), std::set<std::string>{"taken"});
  EXPECT_EQ(readFile(tmp / "taken/inside"), "old");

  ASSERT_TRUE(morvend::writeWhole((tmp / "f").string(), "new", {.mode = 0600}));
  EXPECT_EQ(readFile(tmp / "f"), "new");
  struct stat info {};
  ASSERT_EQ(stat((tmp / "f").c_str(), &info), 0);
  // The mode option reaches the final file; the 0777 mask drops the file-type bits of st_mode.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(names(tmp.path()), (std::set<std::string>{"f", "taken"}));
}

}  // namespace
