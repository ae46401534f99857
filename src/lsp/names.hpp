#pragma once
// The names a project file defines, read from its outline so that they are
// there while the file does not load: where a name is expected, completion
// offers them.
#include <string>
#include <vector>

#include "lsp/outline.hpp"

namespace morvend {

// The names expected at a place (see Place), or none when the place takes
// no name of the file: templates in a scenario's vms and the runner's
// template, scenarios in after, checkpoints in from, the scenario's nets in
// helper, runner_nets and as keys of networks, its VMs as keys of fw_cfg,
// stages in a stage's after and a trigger's until.
std::vector<std::string> namesAt(const LineIndex& text, const Outline& outline,
                                 const std::vector<std::string>& path, bool key);

}  // namespace morvend
