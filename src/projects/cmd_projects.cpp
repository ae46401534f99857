#include <functional>
#include <map>

#include "cli/context.hpp"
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

bool onOff(const std::string& w) {
  return w == "on" || w == "off";
}

// A sub-command: whether the word count (sub-command included) fits, and what
// runs it with all the words and the JSON switch.
struct SubCommand {
  std::function<bool(const Words&)> fits;
  std::function<int(Context& ctx, const Words&, bool json)> run;
};

bool any(const Words&) {
  return true;
}
std::function<bool(const Words&)> atLeast(size_t n) {
  return [n](const Words& w) { return w.size() >= n; };
}

Words after(const Words& w, size_t n) {
  return Words(w.begin() + static_cast<long>(n), w.end());
}

const std::map<std::string, SubCommand, std::less<>>& subCommands(Context& ctx) {
  static const std::map<std::string, SubCommand, std::less<>> table = {
      {"list",
       {any, [](Context& ctx, const Words&, bool json) { return projectsList(ctx, json); }}},
      {"show",
       {atLeast(2),
        [](Context& ctx, const Words& w, bool json) { return projectsShow(ctx, w[1], json); }}},
      {"refresh",
       {atLeast(2), [](Context& ctx, const Words& w, bool) { return projectsRefresh(ctx, w[1]); }}},
      {"members",
       {atLeast(2), [](Context& ctx, const Words& w,
                       bool json) { return projectMembers(ctx, w[1], after(w, 2), json); }}},
      {"permit",
       {[](const Words& w) { return w.size() == 4 && onOff(w[3]); },
        [](Context& ctx, const Words& w, bool) { return projectsPermit(ctx, w[1], w[2], w[3]); }}},
      {"proxy",
       {[](const Words& w) { return w.size() == 3 && onOff(w[2]); },
        [](Context& ctx, const Words& w, bool) { return projectsProxy(ctx, w[1], w[2]); }}},
      {"runlimit",
       {[](const Words& w) { return w.size() == 3; },
        [](Context& ctx, const Words& w, bool) { return projectsRunLimit(ctx, w[1], w[2]); }}},
      {"create",
       {any, [](Context& ctx, const Words& w, bool) { return projectCreate(ctx, after(w, 1)); }}},
      {"quota",
       {atLeast(2),
        [](Context& ctx, const Words& w, bool) { return projectQuota(ctx, w[1], after(w, 2)); }}},
      {"release",
       {atLeast(2),
        [](Context& ctx, const Words& w, bool) { return projectRelease(ctx, w[1], after(w, 2)); }}},
      {"gate",
       {atLeast(3), [](Context& ctx, const Words& w,
                       bool json) { return projectGate(ctx, w[1], w[2], after(w, 3), json); }}},
      {"secret",
       {any, [](Context& ctx, const Words& w,
                bool json) { return projectSecret(ctx, after(w, 1), json); }}},
      {"secrets",
       {any, [](Context& ctx, const Words& w,
                bool json) { return projectSecret(ctx, after(w, 1), json); }}},
      {"upload",
       {any, [](Context& ctx, const Words& w, bool) { return projectUpload(ctx, after(w, 1)); }}},
      {"fit",
       {any,
        [](Context& ctx, const Words& w, bool json) {
          Words rest = after(w, 1);
          if (json) rest.push_back("--json");
          return projectsFit(ctx, rest);
        }}},
      {"usage",
       {any,
        [](Context& ctx, const Words& w, bool json) {
          Words rest = after(w, 1);
          if (json) rest.push_back("--json");
          return projectsUsage(ctx, rest);
        }}},
  };
  return table;
}

}  // namespace

int cmdProjects(Context& ctx, const Words& words) {
  auto [rest, json] = hasFlag(words, "--json");
  if (rest.empty()) {
    err(ctx, projectsUsageText);
    return 2;
  }
  auto it = subCommands(ctx).find(rest[0]);
  if (it == subCommands(ctx).end() || !it->second.fits(rest)) {
    err(ctx, projectsUsageText);
    return 2;
  }
  return it->second.run(ctx, rest, json);
}

}  // namespace morvend
