#pragma once
// How the scenarios of a project fit its test quota, as the portal works it
// out. Read by the `projects fit` report and the warning of `runs start`.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/json.hpp"

namespace morvend {

struct fitLimit {
  std::string label;
  int64_t vms = 0;
  int64_t cores = 0;
  int64_t ram_gb = 0;
  int64_t disk_gb = 0;
  static constexpr auto fields() {
    return std::tuple{field("label", &fitLimit::label), field("vms", &fitLimit::vms),
                      field("cores", &fitLimit::cores), field("ram_gb", &fitLimit::ram_gb),
                      field("disk_gb", &fitLimit::disk_gb)};
  }
};

struct fitScenario {
  std::string scenario;
  std::vector<std::string> vms;
  int64_t vm_count = 0;
  int64_t cores = 0;
  int64_t ram_mb = 0;
  int64_t disk_gb = 0;
  bool manual = false;
  int64_t at_once = 0;
  std::string binding;
  bool unknown_template = false;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &fitScenario::scenario),
                      field("vms", &fitScenario::vms),
                      field("vm_count", &fitScenario::vm_count),
                      field("cores", &fitScenario::cores),
                      field("ram_mb", &fitScenario::ram_mb),
                      field("disk_gb", &fitScenario::disk_gb),
                      field("manual", &fitScenario::manual),
                      field("at_once", &fitScenario::at_once),
                      field("binding", &fitScenario::binding),
                      field("unknown_template", &fitScenario::unknown_template)};
  }
};

struct apiFit {
  std::string project;
  int64_t parallel = 0;
  std::vector<fitLimit> limits;
  std::vector<fitScenario> scenarios;
  static constexpr auto fields() {
    return std::tuple{field("project", &apiFit::project), field("parallel", &apiFit::parallel),
                      field("limits", &apiFit::limits), field("scenarios", &apiFit::scenarios)};
  }
};

// The decoded answer and its text as the portal sent it, which `--json`
// prints as it is.
struct fetchedFit {
  apiFit fit;
  std::string raw;
};

// The portal's fit of a project: of its file in the repository, or of the
// given project file when one is named.
Result<fetchedFit> getFit(Context& ctx, const std::string& project, const std::string& file);

}  // namespace morvend
