#pragma once
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/words.hpp"
#include "portal/client.hpp"
#include "projects/api_project.hpp"

namespace morvend {

extern const std::string_view projectsUsageText;

// `morvend projects ...`: picks the sub-command and returns its exit code.
int cmdProjects(Context& ctx, const Words& words);
// `morvend images import <project> <tag> <asset>`.
int cmdImages(Context& ctx, const Words& words);

int projectsList(Context& ctx, bool json);
int projectsShow(Context& ctx, const std::string& name, bool json);
int projectsRefresh(Context& ctx, const std::string& name);
int projectMembers(Context& ctx, const std::string& name, const Words& rest, bool json);
int projectsPermit(Context& ctx, const std::string& name, const std::string& perm,
                   const std::string& onOff);
int projectsProxy(Context& ctx, const std::string& name, const std::string& onOff);
int projectsRunLimit(Context& ctx, const std::string& name, const std::string& hours);
int projectCreate(Context& ctx, const Words& words);

int projectQuota(Context& ctx, const std::string& name, const Words& settings);
// The quota lines of a project (`projects show`, `projects quota`).
void printQuotas(Context& ctx, const apiProject& p);

int projectRelease(Context& ctx, const std::string& name, const Words& rest);
int projectGate(Context& ctx, const std::string& name, const std::string& tag, const Words& rest,
                bool json);

int projectSecret(Context& ctx, const Words& words, bool json);
// A secret's value from the file (when given), a pipe or a hidden prompt;
// empty and over-64-KiB values are errors.
Result<std::string> secretValue(Context& ctx, const std::string& file);
int projectUpload(Context& ctx, const Words& words);
// One release file streamed to the portal; prints its SHA256SUMS-style line.
Status uploadOne(Context& ctx, const PortalAccess& access, const std::string& project,
                 const std::string& tag, const std::string& path);

// `projects fit`: the words after `fit`, `--json` among them when given.
int projectsFit(Context& ctx, const Words& words);

}  // namespace morvend
