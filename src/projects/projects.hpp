#pragma once
#include <string>
#include <string_view>

#include "cli/words.hpp"
#include "portal/client.hpp"
#include "projects/api_project.hpp"

namespace morvend {

extern const std::string_view projectsUsageText;

// `morvend projects ...`: picks the sub-command and returns its exit code.
int cmdProjects(const Words& words);
// `morvend images import <project> <tag> <asset>`.
int cmdImages(const Words& words);

int projectsList(bool json);
int projectsShow(const std::string& name, bool json);
int projectsRefresh(const std::string& name);
int projectMembers(const std::string& name, const Words& rest, bool json);
int projectsPermit(const std::string& name, const std::string& perm, const std::string& onOff);
int projectsProxy(const std::string& name, const std::string& onOff);
int projectsRunLimit(const std::string& name, const std::string& hours);
int projectCreate(const Words& words);

int projectQuota(const std::string& name, const Words& settings);
// The quota lines of a project (`projects show`, `projects quota`).
void printQuotas(const apiProject& p);

int projectRelease(const std::string& name, const Words& rest);
int projectGate(const std::string& name, const std::string& tag, const Words& rest, bool json);

int projectSecret(const Words& words, bool json);
// A secret's value from the file (when given), a pipe or a hidden prompt;
// empty and over-64-KiB values are errors.
Result<std::string> secretValue(const std::string& file);
int projectUpload(const Words& words);
// One release file streamed to the portal; prints its SHA256SUMS-style line.
Status uploadOne(const PortalAccess& access, const std::string& project, const std::string& tag,
                 const std::string& path);

// `projects fit`: the words after `fit`, `--json` among them when given.
int projectsFit(const Words& words);

}  // namespace morvend
