#pragma once
// Handlers called in this process against a double, with the output captured
// and a fake clock, so waiting loops run without real sleeps.
#include "cli/clock.hpp"
#include "harness/capture.hpp"
#include "harness/run.hpp"

namespace morvend_test {

class InProcessTest : public ::testing::Test {
 protected:
  // The token file holds the text as given, blanks and newline included.
  explicit InProcessTest(const std::string& tokenText = "t\n")
      : url_("MORVEND_URL", portal.url()),
        tokenFile_("MORVEND_TOKEN_FILE", tmp.write("token", tokenText).string()) {
    morvend::setClock(&clock);
  }
  ~InProcessTest() override { morvend::setClock(nullptr); }

  portal_double::PortalDouble portal;
  TempDir tmp;
  morvend::FakeClock clock;
  CapturedIo io;

 private:
  ScopedEnv url_, tokenFile_;
};

}  // namespace morvend_test
