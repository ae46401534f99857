/*
 * Shows or changes what a project does on a new release: the image globs to import and the
 * scenarios to run. It first GETs the project, then takes out --images and --runs; any word left
 * over is a usage error. With neither flag it prints the current settings. Otherwise it PUTs both
 * fields and prints the portal's answer.
 */
#include "cli/context.hpp"
#include "cli/flag_set.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

constexpr std::string_view releasePrefix = "morvend projects release:";

// The field names double as JSON keys for both the request body and the decoded answer.
struct releaseSettings {
  std::string release_images;
  std::string release_runs;
  static constexpr auto fields() {
    return std::tuple{field("release_images", &releaseSettings::release_images),
                      field("release_runs", &releaseSettings::release_runs)};
  }
};

void printSettings(Context& ctx, const std::string& images, const std::string& runs) {
  // goQuote makes an empty setting visible as a pair of quotes instead of nothing.
  outf(ctx, "on a new release: import %s, then run %s\n", goQuote(images), goQuote(runs));
}

}  // namespace

int projectRelease(Context& ctx, const std::string& name, const Words& rest) {
  apiProject p;
  if (auto st = callInto(ctx, "GET", projectPath(name), std::nullopt, p); !st)
    return failWith(ctx.io, releasePrefix, st.error());
  auto [images, r1] = flagSet(rest, "--images");
  // r1 holds the words left after --images, so r2 holds what neither flag consumed.
  auto [runs, r2] = flagSet(r1, "--runs");
  if (!r2.empty()) {
    err(ctx,
        "usage: morvend projects release <name> [--images \"glob ...\"] [--runs \"scenario,...\" | "
        "--runs \"\"]\n");
    return 2;
  }
  if (!images && !runs) {
    printSettings(ctx, p.release_images, p.release_runs);
    return 0;
  }
  // An unset flag keeps the current value, so --runs alone does not clear the images. --runs ""
  // sets an empty string, because the optional then holds "".
  releaseSettings body{images.value_or(p.release_images), runs.value_or(p.release_runs)};
  releaseSettings answer;
  if (auto st = callInto(ctx, "PUT", projectPath(name) + "/release", toJson(body), answer); !st) {
    return failWith(ctx.io, releasePrefix, st.error());
  }
  // Prints the answer rather than the body, so the output reflects what the portal stored.
  printSettings(ctx, answer.release_images, answer.release_runs);
  return 0;
}

}  // namespace morvend
