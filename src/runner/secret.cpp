// `secret`: a project secret named in runner.secrets, read inside a run. The
// value goes to stdout only, for the script to take.
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

int cmdSecret(Context& ctx, const Words& words) {
  if (words.size() != 1) {
    err(ctx, "usage: morvend secret <name>\n");
    return 2;
  }
  auto value = runAPI(ctx, "GET", "/run/secret/" + words[0], std::nullopt);
  if (!value) return failWith(ctx.io, "morvend secret:", value.error());
  out(ctx, *value);
  return 0;
}

}  // namespace morvend
