// The words of a failed system call, as every message of the program shows them.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "cli/sys_error.hpp"

namespace {

using morvend::errnoText;
using morvend::errnoTextAsIs;
using morvend::fileError;

TEST(SysError, LowerCasesOnlyTheFirstLetter) {
  struct Case {
    int code;
    const char* lower;
    const char* asIs;
  } cases[] = {
      {ENOENT, "no such file or directory", "No such file or directory"},
      {EACCES, "permission denied", "Permission denied"},
      {ENOSPC, "no space left on device", "No space left on device"},
      {EISDIR, "is a directory", "Is a directory"},
      {EIO, "input/output error", "Input/output error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errnoText(c.code), c.lower) << c.code;
    EXPECT_EQ(errnoTextAsIs(c.code), c.asIs) << c.code;
  }
  EXPECT_FALSE(errnoText(99999).empty());
}

TEST(SysError, NamesTheOperationAndThePath) {
  EXPECT_EQ(fileError("open", "/no/such", ENOENT), "open /no/such: no such file or directory");
  EXPECT_EQ(fileError("rename a.part", "a", EXDEV), "rename a.part a: invalid cross-device link");
  EXPECT_EQ(fileError("read", "", EISDIR), "read : is a directory");
}

// The download side by side and the parallel compressor word errors from
// several threads at once; each must get its own words.
TEST(SysError, GivesEachThreadItsOwnWords) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      int code = t % 2 ? ENOENT : EACCES;
      const char* want = t % 2 ? "no such file or directory" : "permission denied";
      for (int i = 0; i < 2000; ++i)
        if (errnoText(code) != want) ++wrong[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
