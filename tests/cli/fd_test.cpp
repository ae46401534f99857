// The descriptor holder: each descriptor closed exactly once, whoever ends up
// holding it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "cli/fd.hpp"

namespace {

using morvend::Fd;

bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

int newFd() {
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(Fd, ClosesWhatItHoldsOnceWhereverItMoves) {
  int raw = newFd();
  ASSERT_GE(raw, 0);
  {
    Fd a(raw);
    Fd b(std::move(a));
    EXPECT_FALSE(a.isOpen());
    EXPECT_EQ(b.get(), raw);
    std::vector<Fd> held;
    held.push_back(std::move(b));
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));
}

TEST(Fd, ReplacingClosesTheFormerOne) {
  int first = newFd();
  int second = newFd();
  Fd a(first);
  a = Fd(second);
  EXPECT_FALSE(isOpen(first));
  EXPECT_TRUE(isOpen(second));
  a.reset(second);  // taking what it already holds keeps it open
  EXPECT_TRUE(isOpen(second));
  a = std::move(a);
  EXPECT_TRUE(isOpen(second));
  a.reset();
  EXPECT_FALSE(isOpen(second));
}

TEST(Fd, ReleaseHandsItOver) {
  int raw = newFd();
  {
    Fd a(raw);
    EXPECT_EQ(a.release(), raw);
    EXPECT_EQ(a.get(), -1);
  }
  EXPECT_TRUE(isOpen(raw));
  ::close(raw);
}

TEST(Fd, CloseReportsAFailureWithThePath) {
  Fd none;
  EXPECT_TRUE(none.close("unused"));

  int raw = newFd();
  Fd a(raw);
  EXPECT_TRUE(a.close("/dev/null"));
  EXPECT_FALSE(a.isOpen());
  EXPECT_FALSE(isOpen(raw));

  // A descriptor that someone else closed already: EBADF, named.
  int stale = newFd();
  ::close(stale);
  Fd b(stale);
  auto st = b.close("gone.bin");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text, "close gone.bin: bad file descriptor");
  EXPECT_FALSE(b.isOpen());
}

}  // namespace
