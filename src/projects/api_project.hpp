#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/json.hpp"
#include "portal/quota_words.hpp"

namespace morvend {

struct apiRelease {
  std::string tag;
  std::vector<std::string> images;
  static constexpr auto fields() {
    return std::tuple{field("tag", &apiRelease::tag), field("images", &apiRelease::images)};
  }
};

struct apiTemplate {
  std::string name;
  std::string node;
  int64_t vmid = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &apiTemplate::name), field("node", &apiTemplate::node),
                      field("vmid", &apiTemplate::vmid)};
  }
};

// The portal's record of a project. `problems` and `spec` stay undecoded: the
// portal owns their shape, and `--json` hands them on as they came.
struct apiProject {
  std::string name;
  std::string repo;
  std::string ref;
  std::string yaml_path;
  std::optional<std::string> yaml_fetched_at;
  RawJson problems;
  std::string release_images;
  std::string release_runs;
  std::map<std::string, bool> permissions_effective;
  std::string org;
  bool proxy = false;
  bool proxy_lab = false;
  int64_t run_hours = 0;
  std::string repo_url;
  std::vector<apiRelease> releases;
  std::vector<apiTemplate> templates;
  std::vector<std::string> secrets;
  RawJson spec;
  Quota quotas;
  std::map<std::string, Quota> quota_use;
  std::string error;

  static constexpr auto fields() {
    return std::tuple{
        field("name", &apiProject::name),
        field("repo", &apiProject::repo),
        field("ref", &apiProject::ref),
        field("yaml_path", &apiProject::yaml_path),
        field("yaml_fetched_at", &apiProject::yaml_fetched_at),
        field("problems", &apiProject::problems),
        field("release_images", &apiProject::release_images),
        field("release_runs", &apiProject::release_runs),
        field("permissions_effective", &apiProject::permissions_effective),
        field("org", &apiProject::org),
        field("proxy", &apiProject::proxy),
        field("proxy_lab", &apiProject::proxy_lab),
        field("run_hours", &apiProject::run_hours),
        field("repo_url", &apiProject::repo_url),
        field("releases", &apiProject::releases),
        field("templates", &apiProject::templates),
        field("secrets", &apiProject::secrets),
        field("spec", &apiProject::spec),
        field("quotas", &apiProject::quotas),
        field("quota_use", &apiProject::quota_use),
        field("error", &apiProject::error),
    };
  }
};

struct apiMember {
  std::string login;
  std::string role;
  std::string added_by;
  std::string added_at;
  static constexpr auto fields() {
    return std::tuple{field("login", &apiMember::login), field("role", &apiMember::role),
                      field("added_by", &apiMember::added_by),
                      field("added_at", &apiMember::added_at)};
  }
};

// One finding of the portal in a project's file.
struct apiProblem {
  int64_t line = 0;
  std::string path;
  std::string msg;
  static constexpr auto fields() {
    return std::tuple{field("line", &apiProblem::line), field("path", &apiProblem::path),
                      field("msg", &apiProblem::msg)};
  }
};

// The problems of a project as records; a value that is not a list of
// problem objects gives none.
std::vector<apiProblem> projectProblems(const apiProject& p);

// How many problems `list` reports: the length of the list, whatever its items.
size_t problemCount(const apiProject& p);

// "/api/projects/<name>" with the name escaped as one path segment.
std::string projectPath(std::string_view name);

}  // namespace morvend
