#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "cli/progress.hpp"
#include "harness/capture.hpp"

namespace {

// Reads whatever the pseudo-terminal holds now.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

TEST(Progress, DrawsOnATerminalAndClearsAfter) {
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  morvend_test::ScopedEnv term("TERM", "xterm");
  morvend_test::ScopedEnv colour("NO_COLOR", "1");
  std::FILE* tty = fdopen(slave, "w");
  morvend::Io saved = morvend::io();
  morvend::io().err = tty;
  {
    morvend::Progress p("evidence.bin", 2 * 1048576);
    p.restart(1048576);
    p.done();
  }
  morvend::io() = saved;
  std::fclose(tty);
  usleep(50000);
  std::string shown = drain(master);
  close(master);
  EXPECT_NE(shown.find("evidence.bin  1.0 MB of 2.0 MB (50%)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b["), std::string::npos) << "NO_COLOR means no escapes";
  EXPECT_TRUE(shown.ends_with("\r")) << "the line is cleared at the end";
}

TEST(Progress, SilentInAPipeOrFileAndOnDumbTerminals) {
  morvend_test::CapturedIo io;  // stderr is a file here
  {
    morvend::Progress p("x", 100);
    p.advance(50);
    p.restart(10);
  }
  EXPECT_EQ(io.err(), "");
  morvend_test::ScopedEnv term("TERM", "dumb");
  EXPECT_FALSE(morvend::progressWanted());
}

}  // namespace
