// The tools about a project: the portal's record, and the project file here.
#include <sys/stat.h>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "mcp/catalogue.hpp"
#include "project/validate.hpp"

namespace morvend {

namespace {

Result<Json> projectShow(Context& ctx, const Json& a, const ToolCall&) {
  // The project file itself is long and the agent has it in the repository.
  auto project = passOn(ctx, "/api/projects/" + pathEscape(argS(a, "name")), "yaml");
  if (!project) return project;
  std::string_view kind = detail::pieceKind(*rawJsonText(*project));
  // A null answer decodes into no object at all, which is no failure.
  if (kind == "null") return Json(nullptr);
  if (kind != "object")
    return fail("json: cannot unmarshal " + std::string(kind) + " into a project");
  return project;
}

// The server's standard input and output carry the protocol: a project file
// read from either (/dev/stdin, /proc/self/fd/1) would swallow the host's
// requests or the server's own answers.
bool isProtocolStream(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return false;
  for (int fd : {0, 1}) {
    struct stat stream {};
    if (::fstat(fd, &stream) == 0 && stream.st_dev == file.st_dev && stream.st_ino == file.st_ino)
      return true;
  }
  return false;
}

// A file that does not load is an answer, not a failure: the agent is told
// what to fix either way.
Result<Json> validateLocal(Context&, const Json& a, const ToolCall&) {
  std::string path = argS(a, "path");
  if (path.empty()) path = "morvend.yaml";
  if (isProtocolStream(path)) {
    return Json{{"ok", false},
                {"problems",
                 {path + ": the MCP server's own input or output, which carries the protocol; "
                         "give the path of a project file"}}};
  }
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
