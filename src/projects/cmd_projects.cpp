/*
 * Dispatches `morvend projects` to its sub-commands. The --json flag is taken out of the words
 * first, and what is left is matched against a table that pairs each sub-command's name, a test of
 * its arguments and a handler. When runSubCommand gives back no exit code, the usage text goes to
 * standard error and the command exits with 2. Each handler parses the words after the sub-command
 * itself, starting with the project's name.
 */
#include <vector>

#include "cli/context.hpp"
#include "cli/sub_command.hpp"
#include "projects/projects.hpp"
#include "projects/usage.hpp"

namespace morvend {

// clang-format off
const std::string_view projectsUsageText = R"USAGE(usage:
  morvend projects list
  morvend projects show <name> [--json]   file problems, releases, templates, secret names
  morvend projects refresh <name>         read morvend.yaml again from the repo (members)
  morvend projects members <name> [add <login> | remove <login>]   who sees the project and its runs (its organization's admins change it)
  morvend projects quota <name> [test.vms=6 test.ram=24 test.disk=200 test.cores=32 runner.vms=1 internet=100 ...]   show or set its quota (GB; cores: vCPUs of all its VMs together; 0 = no limit; org admins, within the organization's)
  morvend projects fit <name> [--file morvend.yaml] [--json]   what each scenario books against the test quota and how many fit at once (--file: a local file, not pushed yet)
  morvend projects usage <name> [--days N] [--json]   credits a day, booked vs used, traffic, storage, and each scenario's peak use against its size
  morvend projects secret list|set|rm <name> [<secret>]   the project's secrets (runner.secrets): set from stdin, never shown (members, org admins)
  morvend projects permit <name> <vlans|internet|nin> on|off   switch a permission its organization holds (org admins)
  morvend projects proxy <name> on|off    the project's switch for the lab caching proxy (members, org admins)
  morvend projects runlimit <name> <hours>   the longest a whole run may take, 1 to 168 h (0: morvend's default, 6 h; lab admins)
  morvend projects create <name> <owner/repo> [ref] [--org <org>]   (org admins, super admins)
  morvend projects release <name> [--images "glob ..."] [--runs "a,b"]   show or set what a new release triggers (admin; runs "fast full": morvend is the release gate)
  morvend projects gate <name> <tag> [--wait] [--json]   a release's gate: exit 0 passed, 1 failed, 3 not decided yet (--wait: until it is)
  morvend projects gate <name> <tag> --start   (admin) the release's run again: import, then the gate
)USAGE";
// clang-format on

namespace {

// Only these exact lowercase words pass, so "On" or "yes" fails the argument test of permit and
// proxy.
bool onOff(const std::string& w) {
  return w == "on" || w == "off";
}

// The words after the sub-command: the project's name first.
std::vector<SubCommand> subCommands(bool json) {
  // fit and usage parse their own flags from the word list, so a --json that cmdProjects already
  // removed is put back at the end of their words instead of being passed as a bool.
  auto withJson = [json](Words args) {
    if (json) args.push_back("--json");
    return args;
  };
  // One handler serves both "secret" and "secrets", so the two spellings act the same.
  auto secret = [json](Context& ctx, const Words& a) { return projectSecret(ctx, a, json); };
  return {
      {"list", anyArgs, [json](Context& ctx, const Words&) { return projectsList(ctx, json); }},
      {"show", atLeast(1),
       [json](Context& ctx, const Words& a) { return projectsShow(ctx, a[0], json); }},
      {"refresh", atLeast(1),
       [](Context& ctx, const Words& a) { return projectsRefresh(ctx, a[0]); }},
      {"members", atLeast(1),
       [json](Context& ctx, const Words& a) {
         // wordsFrom(a, 1) passes what follows the name, such as "add <login>", and it is empty
         // when only the name is given.
         return projectMembers(ctx, a[0], wordsFrom(a, 1), json);
       }},
      {"permit", [](const Words& a) { return a.size() == 3 && onOff(a[2]); },
       [](Context& ctx, const Words& a) { return projectsPermit(ctx, a[0], a[1], a[2]); }},
      {"proxy", [](const Words& a) { return a.size() == 2 && onOff(a[1]); },
       [](Context& ctx, const Words& a) { return projectsProxy(ctx, a[0], a[1]); }},
      {"runlimit", exactly(2),
       [](Context& ctx, const Words& a) { return projectsRunLimit(ctx, a[0], a[1]); }},
      {"create", anyArgs, [](Context& ctx, const Words& a) { return projectCreate(ctx, a); }},
      {"quota", atLeast(1),
       [](Context& ctx, const Words& a) { return projectQuota(ctx, a[0], wordsFrom(a, 1)); }},
      {"release", atLeast(1),
       [](Context& ctx, const Words& a) { return projectRelease(ctx, a[0], wordsFrom(a, 1)); }},
      {"gate", atLeast(2),
       [json](Context& ctx, const Words& a) {
         // atLeast(2) makes sure that name and tag both exist as a[0] and a[1]; projectGate itself
         // checks the options after them.
         return projectGate(ctx, a[0], a[1], wordsFrom(a, 2), json);
       }},
      {"secret", anyArgs, secret},
      {"secrets", anyArgs, secret},
      {"upload", anyArgs, [](Context& ctx, const Words& a) { return projectUpload(ctx, a); }},
      {"fit", anyArgs,
       [withJson](Context& ctx, const Words& a) { return projectsFit(ctx, withJson(a)); }},
      {"usage", anyArgs,
       [withJson](Context& ctx, const Words& a) { return projectsUsage(ctx, withJson(a)); }},
  };
}

}  // namespace

// hasFlag splits off --json before dispatch, so each handler sees the remaining words without it
// and receives the flag as a bool or as a re-added word.
int cmdProjects(Context& ctx, const Words& words) {
  auto [json, rest] = hasFlag(words, "--json");
  // A code that is present is the handler's exit code, zero included; only an absent one falls
  // through to the usage text.
  if (auto code = runSubCommand(ctx, subCommands(json), rest)) return *code;
  err(ctx, projectsUsageText);
  return 2;
}

}  // namespace morvend
