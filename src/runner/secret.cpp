// `secret`: a project secret named in runner.secrets, read inside a run. The
// value goes to stdout only, for the script to take.
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

int cmdSecret(const Words& words) {
  if (words.size() != 1) {
    err("usage: morvend secret <name>\n");
    return 2;
  }
  auto value = runAPI("GET", "/run/secret/" + words[0], std::nullopt);
  if (!value) return failWith("morvend secret:", value.error());
  out(*value);
  return 0;
}

}  // namespace morvend
