#include "runner/link_check.hpp"

#include <vector>

#include "cli/clean_path.hpp"
#include "cli/go_printf.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

constexpr int linkBudget = 40;  // as the kernel's own limit on links in a path

std::vector<std::string> dirNames(std::string_view name) {
  std::vector<std::string> out;
  for (auto& part : split(name, '/')) {
    if (!part.empty() && part != ".") out.push_back(part);
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// Follows target from at, name by name; every name that is a link is
// followed in turn, so no chain of links can lead out.
bool walkLink(std::vector<std::string>& at, std::string_view target, int& budget,
              const LinkLookup& lookup) {
  if (target.starts_with('/')) return false;
  for (const auto& part : split(target, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    auto next = lookup(join(at, "/"));
    if (!next) continue;
    if (--budget <= 0) return false;
    at.pop_back();
    if (!walkLink(at, *next, budget, lookup)) return false;
  }
  return true;
}

}  // namespace

bool linkStaysInside(std::string_view name, std::string_view target, const LinkLookup& lookup) {
  if (target.starts_with('/')) return false;
  auto base = dirNames(name);
  std::string from =
      base.empty() ? std::string(target) : join(base, "/") + "/" + std::string(target);
  // By its text first, then through the names as they are: the entry's own
  // directories may be links too.
  if (!staysInside(cleanPath(from))) return false;
  std::vector<std::string> at;
  int budget = linkBudget;
  return walkLink(at, from, budget, lookup);
}

Status SavedLinks::add(const std::string& name, const std::string& target) {
  const char* why = nullptr;
  if (target.starts_with('/')) {
    why = "an absolute symbolic link";
  } else if (!linkStaysInside(name, target, [&](const std::string& path) {
               auto it = links_.find(path);
               return it == links_.end() ? std::nullopt : std::optional(it->second);
             })) {
    why = "a symbolic link out of the directory";
  }
  if (why) {
    return fail(goSprintf(
        "%s: %s (to %s), which restore refuses: a cache entry's links must stay inside it", name,
        why, target));
  }
  links_[cleanPath(name)] = target;
  return {};
}

}  // namespace morvend
