#pragma once
// Handlers called in this process against a double, with a context of their
// own: the output captured, a fake clock (waiting loops run without real
// sleeps) and the double's address and a token file as the portal.
#include "cli/clock.hpp"
#include "cli/context.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"

namespace morvend_test {

class InProcessTest : public ::testing::Test {
 protected:
  // The token file holds the text as given, blanks and newline included.
  explicit InProcessTest(const std::string& tokenText = "t\n") {
    ctx.io = io.streams();
    ctx.clock = &clock;
    ctx.portal.base = portal.url();
    ctx.portal.tokenPath = tmp.write("token", tokenText).string();
  }

  portal_double::PortalDouble portal;
  TempDir tmp;
  morvend::FakeClock clock;
  CapturedIo io;
  morvend::Context ctx;
};

}  // namespace morvend_test
