// The entry point: the command table and nothing else. Each command's handler
// lives in its family's folder and returns the process's exit code.
#include <clocale>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "cli/context.hpp"
#include "cli/gofmt.hpp"
#include "cli/io.hpp"
#include "cli/out_status.hpp"
#include "cli/restore_on_signal.hpp"
#include "cli/usage.hpp"
#include "cli/words.hpp"
#include "help/help.hpp"
#include "help/version.hpp"
#include "lab/lab.hpp"
#include "lsp/cmd_lsp.hpp"
#include "mcp/cmd_mcp.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"
#include "project/schema.hpp"
#include "project/validate.hpp"
#include "projects/projects.hpp"
#include "projects/usage.hpp"
#include "runner/commands.hpp"
#include "runs/cmd_runs.hpp"
#include "support/support.hpp"
#include "users/users.hpp"

namespace morvend {
namespace {

using Handler = std::function<int(Context&, const Words&)>;

const std::map<std::string, Handler, std::less<>>& commands() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"version", [](Context& ctx, const Words&) { return cmdVersion(ctx); }},
      {"--version", [](Context& ctx, const Words&) { return cmdVersion(ctx); }},
      {"runs", cmdRuns},
      {"validate", cmdValidate},
      {"schema", cmdSchema},
      {"help", cmdHelp},
      {"-h", cmdHelp},
      {"--help", cmdHelp},
      {"env", cmdEnv},
      {"step", cmdStep},
      {"wait-decision", cmdWaitDecision},
      {"check", cmdCheck},
      {"bench", cmdBench},
      {"secret", cmdSecret},
      {"evidence", cmdEvidence},
      {"cache", cmdCache},
      {"vm", cmdVM},
      {"release-asset", cmdReleaseAsset},
      {"watch", cmdWatch},
      {"events", cmdEvents},
      {"mcp", [](Context& ctx, const Words& w) { return cmdMCP(ctx, ctx.io.in, ctx.io.out, w); }},
      {"lsp", [](Context& ctx, const Words& w) { return cmdLSP(ctx, ctx.io.in, ctx.io.out, w); }},
      {"orgs", cmdOrgs},
      {"users", cmdUsers},
      {"lab", cmdLab},
      {"settings", cmdSettings},
      {"usage", cmdUsage},
      {"projects", cmdProjects},
      {"images", cmdImages},
      {"support", cmdSupport},
  };
  return table;
}

int run(Context& ctx, int argc, char** argv) {
  if (argc < 2) {
    err(ctx, usageText);
    return 2;
  }
  std::string word = argv[1];
  Words rest(argv + 2, argv + argc);
  // `morvend runs list --help` reads the manual and never the portal.
  if (commands().contains(word)) {
    if (auto words = helpRequest(Words(argv + 1, argv + argc))) return cmdHelp(ctx, *words);
  }
  auto it = commands().find(word);
  if (it == commands().end()) {
    err(ctx, "morvend: unknown command " + goQuote(word) + "\n\n" + std::string(usageText));
    return 2;
  }
  return it->second(ctx, rest);
}

}  // namespace
}  // namespace morvend

int main(int argc, char** argv) {
  // Ctrl-C ends any command at once, whatever mask the parent handed down.
  morvend::letEndingSignalsThrough();
  // UTF-8 file names in archives and terminals need a UTF-8 character type.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The one reading of the environment: everything below gets it from here.
  morvend::Context ctx;
  ctx.env = morvend::Environment::fromProcess();
  ctx.portal = morvend::portalSettings(ctx.env);
  int code = 1;
  try {
    code = morvend::run(ctx, argc, argv);
  } catch (const std::exception& e) {
    // The last line of defence against a library call that throws where no
    // caller expected it (a thread the system refuses, say): a message and a
    // failure, with the terminal and the partial files cleaned up on the way
    // out, instead of an abort.
    std::fprintf(stderr, "morvend: %s\n", e.what());
  }
  return morvend::finishOut(ctx.io, code);
}
