// `images import`: the import run of a release image, which makes a template
// of it in the lab.
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

struct newRunId {
  int64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &newRunId::id)}; }
};

}  // namespace

int cmdImages(Context& ctx, const Words& words) {
  if (words.size() != 4 || words[0] != "import") {
    err(ctx,
        "usage: morvend images import <project> <release-tag> <asset>   import a release image as "
        "a "
        "template (admin); prints the run id\n");
    return 2;
  }
  Json body = {{"kind", "image-import"}, {"args", words[1] + " " + words[2] + " " + words[3]}};
  newRunId created;
  if (auto st = callInto(ctx, "POST", "/api/runs", body, created); !st) {
    return failWith(ctx.io, "morvend images import:", st.error());
  }
  outf(ctx, "%d\n", created.id);
  return 0;
}

}  // namespace morvend
