// The tools about a project: the portal's record, and the project file here.
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "mcp/catalogue.hpp"
#include "project/validate.hpp"

namespace morvend {

namespace {

Result<Json> projectShow(Context& ctx, const Json& a, const ToolCall&) {
  auto project = get(ctx, "/api/projects/" + pathEscape(argS(a, "name")));
  if (!project) return project;
  // A null answer decodes into no object at all, which is no failure.
  if (project->is_null()) return project;
  if (!project->is_object())
    return fail("json: cannot unmarshal " + detail::kindOf(*project) + " into a project");
  // The project file itself is long and the agent has it in the repository.
  project->erase("yaml");
  return project;
}

// A file that does not load is an answer, not a failure: the agent is told
// what to fix either way.
Result<Json> validateLocal(Context&, const Json& a, const ToolCall&) {
  std::string path = argS(a, "path");
  if (path.empty()) path = "morvend.yaml";
  project::Outcome o = project::validateFile(path);
  Json value = {{"ok", o.ok()}, {"problems", o.problems}};
  if (o.loaded) value["scenarios"] = o.scenarios;
  return value;
}

}  // namespace

mcpTool projectShowTool() {
  return {
      .name = "project_show",
      .title = "Show a project",
      .description =
          "A project: file problems, releases, templates, secret names, quotas and permissions.",
      .inputSchema = schema({{"name", str("project name")}}, {"name"}),
      .outputSchema = anyObject("the portal's record of the project, without its file"),
      .run = projectShow};
}

mcpTool validateTool() {
  Json problems = {{"type", "array"},
                   {"description", "what is wrong, one text each, in the file's order"},
                   {"items", {{"type", "string"}}}};
  return {.name = "validate",
          .title = "Validate the project file",
          .description =
              "Check a morvend.yaml (default ./morvend.yaml) here, without the server: "
              "its problems, or ok.",
          .inputSchema = schema({{"path", str("the file (default morvend.yaml)")}}),
          .outputSchema = schema({{"ok", flagB("true: the file loads and has no problems")},
                                  {"problems", problems},
                                  {"scenarios", num("its scenarios, when it loads")}},
                                 {"ok", "problems"}),
          // It reads a file here and nothing else.
          .hints = {.openWorld = false},
          .run = validateLocal};
}

}  // namespace morvend
