/*
 * Calls the stall warning and the duration formatters directly, with a bare Context whose streams
 * are captured. warnStall takes a warned counter that the caller keeps between calls, along with
 * the run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "harness/capture.hpp"
#include "runs/follow.hpp"
#include "runs/stall.hpp"

using namespace morvend_test;

namespace {

// With stall_s 300, idles 300, 600 and 900 each warn, while 299, 450, 899 and 1000 do not. A run
// that is not stalled resets warned to 0. With stall_s 0 no warning is given, though stallText
// still shows 5000s as 1h23m20s.
TEST(Stall, WarnedOncePerWholeStallPeriod) {
  CapturedIo io;
  morvend::Context ctx;
  ctx.io = io.streams();
  morvend::apiRun run;
  run.id = 4;
  run.stalled = true;
  run.stall_s = 300;
  run.last_line = "boot: waiting";
  long long warned = 0;
  for (int idle : {299, 300, 450, 600, 899, 900, 1000}) {
    run.idle_s = idle;
    morvend::warnStall(ctx, warned, run);
  }
  EXPECT_EQ(io.err(),
            "morvend: STALLED run #4: no progress for 5m0s (last: boot: waiting)\n"
            "morvend: STALLED run #4: no progress for 10m0s (last: boot: waiting)\n"
            "morvend: STALLED run #4: no progress for 15m0s (last: boot: waiting)\n");
  std::string before = io.err();
  run.stalled = false;
  morvend::warnStall(ctx, warned, run);
  EXPECT_EQ(warned, 0);
  run.stalled = true;
  run.stall_s = 0;
  run.idle_s = 5000;
  morvend::warnStall(ctx, warned, run);
  EXPECT_EQ(io.err(), before);
  EXPECT_EQ(morvend::stallText(run), "run #4: no progress for 1h23m20s (last: boot: waiting)");
}

// A scenario's time as the portal sent it, however large or odd the figure.
TEST(Stall, ScenarioDurationsOfAnySize) {
  struct Case {
    double seconds;
    std::string text;
  } cases[] = {
      {130.5, "2m10s"},
      {-1.5, "-1s"},
      {1e10, "2777777h46m40s"},
      {9223372036854775808.0, "2562047788015215h30m7s"},
      {INFINITY, "2562047788015215h30m7s"},
      {-1e300, "-2562047788015215h30m8s"},
      {NAN, "0s"},
  };
  // Fractions are cut toward zero. Out-of-range and infinite values settle on one largest or
  // smallest figure, and NaN reads 0s.
  for (const auto& c : cases) EXPECT_EQ(morvend::scenarioDuration(c.seconds), c.text) << c.seconds;
}

}  // namespace
