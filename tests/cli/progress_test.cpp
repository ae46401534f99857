/*
 * Checks the progress display: drawn runs a Progress against the slave side of a pseudo-terminal
 * and reads back from the master side what it drew. A captured file and a TERM of dumb show that
 * it stays silent. The expected strings pin the byte units, the percentage and the final carriage
 * return.
 */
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

// What a display of that many bytes of that total draws on a terminal.
std::string drawn(int64_t total, int64_t done) {
  int master, slave;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::FILE* tty = fdopen(slave, "w");
  morvend::Context ctx;
  ctx.env.set("TERM", "xterm");
  ctx.env.set("NO_COLOR", "1");
  ctx.io.err = tty;
  {
    // The inner scope destroys the display before the stream is closed under it.
    morvend::Progress p(ctx, "evidence.bin", total);
    p.restart(done);
    p.done();
  }
  // Closing flushes the stdio buffer to the terminal; the short sleep gives the pseudo-terminal
  // time to pass the bytes to the master side before drain reads them.
  std::fclose(tty);
  usleep(50000);
  std::string shown = drain(master);
  close(master);
  return shown;
}

TEST(Progress, DrawsOnATerminalAndClearsAfter) {
  // 1048576 of 2097152 bytes is 1.0 MiB of 2.0 MiB, half done, so 50%.
  std::string shown = drawn(2 * 1048576, 1048576);
  EXPECT_NE(shown.find("evidence.bin  1.0 MiB of 2.0 MiB (50%)"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b["), std::string::npos) << "NO_COLOR means no escapes";
  EXPECT_TRUE(shown.ends_with("\r")) << "the line is cleared at the end";
}

// Binary multiples carry binary names, as the MiB of the summary lines do.
TEST(Progress, NamesBinaryUnitsAsSuch) {
  // 1536 of 4096 is 37.5% and shows as 37%, so the percentage is cut down rather than rounded; 5
  // MiB of 3 GiB is under one percent, so 0%; a total of -1 shows only the count done.
  const struct {
    int64_t total, done;
    const char* want;
  } cases[] = {
      {4096, 1536, "1.5 KiB of 4.0 KiB (37%)"},
      {int64_t{3} << 30, int64_t{5} << 20, "5.0 MiB of 3.00 GiB (0%)"},
      {-1, 512, "evidence.bin  512 B  "},
  };
  for (const auto& c : cases) {
    std::string shown = drawn(c.total, c.done);
    EXPECT_NE(shown.find(c.want), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" MB"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" KB"), std::string::npos) << shown;
  }
}

TEST(Progress, SilentInAPipeOrFileAndOnDumbTerminals) {
  morvend_test::CapturedIo io;  // stderr is a file here
  morvend::Context ctx;
  ctx.io = io.streams();
  ctx.env.set("TERM", "xterm");
  {
    morvend::Progress p(ctx, "x", 100);
    p.advance(50);
    p.restart(10);
  }
  // Here stderr is a file, not a terminal, so nothing is drawn even with TERM set.
  EXPECT_EQ(io.err(), "");
  int master, slave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* tty = fdopen(slave, "w");
  ctx.io.err = tty;
  EXPECT_TRUE(morvend::progressWanted(ctx));
  // Same terminal; only TERM changes.
  ctx.env.set("TERM", "dumb");
  EXPECT_FALSE(morvend::progressWanted(ctx));
  std::fclose(tty);
  close(master);
}

}  // namespace
