/*
 * Implements `projects list` and `projects show` over the portal's project records, together with
 * the helpers that read a record's undecoded problems value. list prints one line per project with
 * its problem count, and show fetches one record by its escaped name and prints it section by
 * section. With --json, either one prints its decoded records again as JSON. The problems value is
 * read from the raw JSON twice: list counts its items without decoding them, and show decodes them
 * into records.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

constexpr std::string_view listPrefix = "morvend projects:";

void printFileState(Context& ctx, const apiProject& p, const std::vector<apiProblem>& problems) {
  // Without a fetch time nothing more is said about the file. With one, a missing spec is reported
  // as no file in the repo, and "ok" appears only when there are no problems, because printProject
  // lists them next.
  if (!p.yaml_fetched_at) {
    out(ctx, "file: not read yet\n");
    return;
  }
  outf(ctx, "file read %s\n", shortTime(*p.yaml_fetched_at));
  if (!p.spec.present()) {
    out(ctx, "file: not in the repo\n");
  } else if (problems.empty()) {
    out(ctx, "file: ok\n");
  }
}

// Only these three permissions are looked at, in this fixed order; a key missing from the map
// counts as off, and nothing is printed when none of them is on.
void printPermissions(Context& ctx, const apiProject& p) {
  std::vector<std::string> on;
  for (const char* perm : {"vlans", "internet", "nin"}) {
    auto it = p.permissions_effective.find(perm);
    if (it != p.permissions_effective.end() && it->second) on.emplace_back(perm);
  }
  if (!on.empty()) outf(ctx, "permissions in effect: %s\n", join(on, ", "));
}

void printProxy(Context& ctx, const apiProject& p) {
  // There are two switches, the project's own and the lab's, and the proxy is in effect only when
  // both of them are on.
  if (!p.proxy) {
    out(ctx, "caching proxy: off (the project's switch)\n");
  } else if (p.proxy_lab) {
    out(ctx, "caching proxy: on\n");
  } else {
    out(ctx, "caching proxy: on, not in effect (the lab's setting has it off for this project)\n");
  }
}

void printProject(Context& ctx, const apiProject& p) {
  outf(ctx, "project %s (organization %s): %s at %s, file %s\n", p.name, p.org, p.repo, p.ref,
       p.yaml_path);
  auto problems = projectProblems(p);
  printFileState(ctx, p, problems);
  for (const auto& pr : problems)
    outf(ctx, "file problem: line %d: %s: %s\n", pr.line, pr.path, pr.msg);
  printPermissions(ctx, p);
  printProxy(ctx, p);
  if (!p.release_images.empty() || !p.release_runs.empty()) {
    outf(ctx, "on a new release: import %s, then run %s\n", goQuote(p.release_images),
         goQuote(p.release_runs));
  }
  for (const auto& r : p.releases) {
    outf(ctx, "release %-14s images: %s\n", r.tag, r.images.empty() ? "-" : join(r.images, ", "));
  }
  for (const auto& t : p.templates) outf(ctx, "template %-30s %s/%d\n", t.name, t.node, t.vmid);
  if (!p.secrets.empty()) outf(ctx, "secrets: %s\n", join(p.secrets, ", "));
  printQuotas(ctx, p);
  // A run_hours of 0 means the default applies, so the line is left out.
  if (p.run_hours > 0) outf(ctx, "run limit: %d h (morvend's default: 6 h)\n", p.run_hours);
  if (!p.error.empty()) outf(ctx, "note: %s\n", p.error);
}

}  // namespace

std::string projectPath(std::string_view name) {
  return "/api/projects/" + pathEscape(name);
}

std::vector<apiProblem> projectProblems(const apiProject& p) {
  Json problems = p.problems.value();
  std::vector<apiProblem> list;
  // The result is empty when the value is not an array or when decoding it as problem records
  // fails; an empty array gives none as well, and printFileState then prints ok.
  if (!problems.is_array() || !decodeJson(problems, list)) return {};
  return list;
}

size_t problemCount(const apiProject& p) {
  Json problems = p.problems.value();
  return problems.is_array() ? problems.size() : 0;
}

int projectsList(Context& ctx, bool json) {
  std::vector<apiProject> list;
  if (auto st = callInto(ctx, "GET", "/api/projects", std::nullopt, list); !st) {
    return failWith(ctx.io, listPrefix, st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(list));
    return 0;
  }
  for (const auto& p : list) {
    size_t n = problemCount(p);
    // A list of 2 items prints "2 problem(s)", while a value that is not an array counts as 0 and
    // prints ok.
    std::string state = n > 0 ? goSprintf("%d problem(s)", n) : "ok";
    outf(ctx, "%-16s %-28s %-10s %s\n", p.name, p.repo, p.ref, state);
  }
  return 0;
}

int projectsShow(Context& ctx, const std::string& name, bool json) {
  apiProject p;
  if (auto st = callInto(ctx, "GET", projectPath(name), std::nullopt, p); !st) {
    return failWith(ctx.io, listPrefix, st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(p));
  } else {
    printProject(ctx, p);
  }
  return 0;
}

}  // namespace morvend
