// New things on the portal: a project, and the import run of a release image.
#include "admin/projects.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

struct newRunId {
  int64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &newRunId::id)}; }
};

}  // namespace

int projectCreate(const Words& words) {
  auto [org, rest] = flagValue(words, "--org");
  if (rest.size() < 2) {
    err("usage: morvend projects create <name> <owner/repo> [ref] [--org <org>]\n");
    return 2;
  }
  std::string ref = rest.size() > 2 ? rest[2] : "main";
  Json body = {{"name", rest[0]}, {"repo", rest[1]}, {"ref", ref}, {"org", org}};
  // The answer says nothing the line below needs; an empty one is no error.
  if (auto st = call("POST", "/api/projects", body, nullptr); !st) {
    return failWith("morvend projects create:", st.error());
  }
  outf("project %s created (repo %s, ref %s); you are a member, its organization's admins manage it\n",
       rest[0], rest[1], ref);
  return 0;
}

int cmdImages(const Words& words) {
  if (words.size() != 4 || words[0] != "import") {
    err("usage: morvend images import <project> <release-tag> <asset>   import a release image as a "
        "template (admin); prints the run id\n");
    return 2;
  }
  Json body = {{"kind", "image-import"}, {"args", words[1] + " " + words[2] + " " + words[3]}};
  newRunId created;
  if (auto st = callInto("POST", "/api/runs", body, created); !st) {
    return failWith("morvend images import:", st.error());
  }
  outf("%d\n", created.id);
  return 0;
}

}  // namespace morvend
