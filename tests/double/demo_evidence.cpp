// Evidence of the demo portal's runs: each run keeps the serial log of its
// boot scenario, served with its ETag and SHA-256 like the real portal's.
#include <string>

#include "double/demo.hpp"
#include "double/digest.hpp"

namespace portal_double {

namespace {

std::string serialLog(long long runId) {
  std::string log;
  log += "[    0.000000] Linux version 6.1.0-demo (run #" + std::to_string(runId) + ")\n";
  for (int i = 1; i <= 200; ++i) {
    log += "[" + std::to_string(i / 10) + "." + std::to_string(100000 + i * 3137 % 900000) +
           "] demo-vm0: ";
    log += i % 50 == 0 ? "systemd[1]: Reached target Multi-User System.\n"
                       : "probe step " + std::to_string(i) + " ok\n";
  }
  log += "demo-vm0 login: ";
  return log;
}

}  // namespace

void addDemoEvidence(PortalDouble& portal, long long runId) {
  Response r = text(serialLog(runId), 200, "application/octet-stream");
  r.headers = {{"ETag", "\"serial-" + std::to_string(runId) + "\""},
               {"X-Morvend-SHA256", sha256Hex(r.body)}};
  portal.on("GET", "/api/runs/" + std::to_string(runId) + "/evidence/boot/serial.log", r);
}

}  // namespace portal_double
