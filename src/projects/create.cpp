// `projects create`: a new project on the portal, from its repository.
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "projects/projects.hpp"

namespace morvend {

int projectCreate(Context& ctx, const Words& words) {
  auto [org, rest] = flagValue(words, "--org");
  if (rest.size() < 2) {
    err(ctx, "usage: morvend projects create <name> <owner/repo> [ref] [--org <org>]\n");
    return 2;
  }
  std::string ref = rest.size() > 2 ? rest[2] : "main";
  Json body = {{"name", rest[0]}, {"repo", rest[1]}, {"ref", ref}, {"org", org}};
  // The answer says nothing the line below needs; an empty one is no error.
  if (auto st = call(ctx, "POST", "/api/projects", body, nullptr); !st) {
    return failWith(ctx.io, "morvend projects create:", st.error());
  }
  outf(ctx,
       "project %s created (repo %s, ref %s); you are a member, its organization's admins manage "
       "it\n",
       rest[0], rest[1], ref);
  return 0;
}

}  // namespace morvend
