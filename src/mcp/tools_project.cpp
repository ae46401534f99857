// The tools about a project.
#include "cli/path_segment.hpp"
#include "mcp/catalogue.hpp"

namespace morvend {

namespace {

Result<Json> projectShow(const Json& a) {
  auto project = get("/api/projects/" + pathSegment(argS(a, "name")));
  if (!project) return project;
  if (!project->is_object()) return fail("json: cannot unmarshal " + detail::kindOf(*project) + " into a project");
  // The project file itself is long and the agent has it in the repository.
  project->erase("yaml");
  return project;
}

}  // namespace

mcpTool projectShowTool() {
  return {"project_show", "A project: file problems, releases, templates, secret names, quotas and permissions.",
          schema({{"name", str("project name")}}, {"name"}), projectShow};
}

}  // namespace morvend
