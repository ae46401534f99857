#include "runner/link_check.hpp"

#include <vector>

#include "cli/clean_path.hpp"
#include "cli/go_printf.hpp"
#include "cli/text.hpp"

namespace morvend {

namespace {

constexpr int linkBudget = 40;  // as the kernel's own limit on links in a path

// Where a walk stands: the names below the root, and the same joined by
// "/", kept together so that no step rebuilds the whole path.
class Place {
 public:
  bool atRoot() const { return ends_.empty(); }
  const std::string& path() const { return path_; }
  void push(std::string_view name) {
    if (!path_.empty()) path_ += '/';
    path_ += name;
    ends_.push_back(path_.size());
  }
  void pop() {
    ends_.pop_back();
    path_.resize(ends_.empty() ? 0 : ends_.back());
  }

 private:
  std::string path_;
  std::vector<size_t> ends_;
};

// Follows target from at, name by name; every name that is a link is
// followed in turn, each against the tree as lookup sees it, so no chain of
// links in that tree can lead out.
bool walkLink(Place& at, std::string_view target, int& budget, const LinkLookup& lookup) {
  if (target.starts_with('/')) return false;
  for (const auto& part : split(target, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.atRoot()) return false;
      at.pop();
      continue;
    }
    at.push(part);
    auto next = lookup(at.path());
    if (!next) continue;
    if (--budget <= 0) return false;
    at.pop();
    if (!walkLink(at, *next, budget, lookup)) return false;
  }
  return true;
}

std::string_view dirOf(std::string_view name) {
  size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

constexpr std::string_view stayInside = "a cache entry's links must stay inside it";
constexpr std::string_view saveTarget = "save the path it leads to instead";

Error refusal(std::string_view name, std::string_view why, std::string_view fix = stayInside) {
  return Error::plain(goSprintf("%s: %s, which restore refuses: %s", name, why, fix));
}

}  // namespace

bool linkStaysInside(std::string_view name, std::string_view target, const LinkLookup& lookup) {
  if (target.starts_with('/')) return false;
  std::string base = cleanPath(dirOf(name));
  std::string from = base == "." ? std::string(target) : base + "/" + std::string(target);
  // By its text first, then through the names as they are: the entry's own
  // directories may be links too.
  if (!staysInside(cleanPath(from))) return false;
  Place at;
  int budget = linkBudget;
  return walkLink(at, from, budget, lookup);
}

Status SavedLinks::add(const std::string& name, const std::string& target) {
  if (target.starts_with('/')) {
    return std::unexpected(refusal(name, goSprintf("an absolute symbolic link (to %s)", target)));
  }
  auto [it, added] = links_.insert_or_assign(cleanPath(name), Saved{target, name});
  if (added) order_.push_back(it->first);
  return {};
}

Status SavedLinks::check(const std::vector<std::string>& paths) const {
  auto lookup = [&](const std::string& path) {
    auto it = links_.find(path);
    return it == links_.end() ? std::nullopt : std::optional(it->second.target);
  };
  for (const auto& clean : order_) {
    const Saved& link = links_.find(clean)->second;
    if (!linkStaysInside(clean, link.target, lookup)) {
      return std::unexpected(refusal(
          link.name, goSprintf("a symbolic link out of the directory (to %s)", link.target)));
    }
  }
  // The walk never goes below a link; a path given below one does.
  for (const auto& path : paths) {
    std::string clean = cleanPath(path);
    for (std::string_view dir = dirOf(clean); !dir.empty(); dir = dirOf(dir)) {
      if (links_.contains(dir)) {
        return std::unexpected(
            refusal(path, goSprintf("a path through %s, a symbolic link of the same entry", dir),
                    saveTarget));
      }
    }
  }
  return {};
}

}  // namespace morvend
