// The rules of checkpoints, and of the scenarios' references to them.
#include <algorithm>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"
#include "project/patterns.hpp"
#include "project/validator.hpp"

namespace morvend::project {

namespace {

// A path in the repository as `keep` needs it: a file or a directory, with
// no wildcard and no way out of the repository.
bool plainRepoPath(std::string_view p) {
  // Empty and absolute paths are refused before any segment is looked at.
  if (p.empty() || p.front() == '/') return false;
  if (p.find_first_of("\\*?[") != std::string_view::npos) return false;
  // One trailing slash is dropped so that "docs/" is checked like "docs".
  if (p.ends_with("/")) p.remove_suffix(1);
  // Walks the segments between slashes, so "a/../b" fails at its second segment and "a/b" passes
  // after its last.
  while (true) {
    auto slash = p.find('/');
    if (p.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    p.remove_prefix(slash + 1);
  }
}

// Gives "a, b" for {a, b} and the empty text for an empty list.
std::string joined(const std::vector<std::string>& list) {
  std::string s;
  for (const auto& item : list) s += (s.empty() ? "" : ", ") + item;
  return s;
}

}  // namespace

// Checks each checkpoint on its own first, then each scenario's keep and from. A name shared by a
// checkpoint and a scenario is reported once, under the checkpoint.
void validator::checkpoints() {
  for (const auto& [name, c] : f.checkpoints) {
    const Path at{"checkpoints", name};
    if (!matches(patterns().nameRe, name))
      add("checkpoint name: lowercase letters, digits and dashes", at);
    if (f.scenarios.count(name)) add("a scenario has this name too", at);
    if (!c.from.empty()) add("a checkpoint does not start from another one", at + "from");
    if (c.vms.empty()) add("vms: at least one", at + "vms");
    for (const auto& vm : c.vms) {
      if (!f.templates.count(vm)) add("vm " + goQuote(vm) + ": no such template", at + "vms");
    }
    watches(c.watch, true, at);
    if (c.keep) {
      const Path keep = at + "keep";
      // The count and every single path are checked independently, so 40 bad paths give one count
      // error and 40 path errors.
      if (c.keep->files.size() > 32) add("files: at most 32", keep + "files");
      for (const auto& file : c.keep->files) {
        if (!plainRepoPath(file)) {
          add(goQuote(file) +
                  ": a path in the repository (a file or a directory, no wildcards, no ..)",
              keep + "files");
        }
      }
      if (c.keep->key.size() > 200) add("key: at most 200 characters", keep + "key");
    }
  }
  for (const auto& [name, s] : f.scenarios) {
    const Path at{"scenarios", name};
    // keep is reported even on a scenario without from, which is why this comes before the
    // continue.
    if (s.keep) add("keep: only on a checkpoint", at + "keep");
    if (s.from.empty()) continue;
    auto cp = f.checkpoints.find(s.from);
    if (cp == f.checkpoints.end()) {
      add("no checkpoint " + goQuote(s.from), at + "from");
      continue;
    }
    const auto& theirs = cp->second.vms;
    // At least one VM must be shared: a scenario with vms {a, b} starting from a checkpoint with
    // vms {c} is reported, and the message lists "c".
    bool shared = std::any_of(s.vms.begin(), s.vms.end(), [&](const std::string& vm) {
      return std::find(theirs.begin(), theirs.end(), vm) != theirs.end();
    });
    if (!shared) {
      add(goSprintf("none of its vms is one of checkpoint %v's (%s)", cp->first, joined(theirs)),
          at + "from");
    }
  }
}

}  // namespace morvend::project
