/*
 * Keeps held links in a map ordered by clean relative path, with a running estimate of the memory
 * they use. hold replaces any link at the same path and fails once the estimate passes 128 MiB.
 * Queries tell whether a path is a held link, lies below one, or passes through one. inOrder gives
 * the links back in arrival order.
 */
#include "runner/delayed_links.hpp"

#include <algorithm>

#include "cli/go_printf.hpp"

namespace morvend {

namespace {

// Far above the links of any real tree (some 350,000 links of 60-byte
// names), and low enough that an archive of nothing but links, which gzip
// packs tight, cannot exhaust memory.
constexpr size_t heldBudget = size_t{128} << 20;
constexpr size_t perLinkCost = 192;  // about: the map's node and the strings' own

size_t cost(const DelayedLinks::Link& l) {
  return l.rel.size() + l.name.size() + l.target.size() + perLinkCost;
}

}  // namespace

Status DelayedLinks::hold(Link link) {
  // The old link at rel is dropped first, so a replacement does not count its cost twice.
  drop(link.rel);
  bytes_ += cost(link);
  if (bytes_ > heldBudget) {
    return fail(
        goSprintf("%s: more symbolic links than a restore checks at once (their names pass %d MiB)",
                  link.name, heldBudget >> 20));
  }
  std::string rel = link.rel;
  // A replacement takes a fresh order number, so it sorts as newly arrived.
  held_.insert_or_assign(std::move(rel), Held{std::move(link), next_++});
  return {};
}

void DelayedLinks::drop(const std::string& rel) {
  auto it = held_.find(rel);
  if (it == held_.end()) return;
  bytes_ -= cost(it->second.link);
  held_.erase(it);
}

bool DelayedLinks::through(std::string_view rel) const {
  // Each proper prefix ending at a slash is tested: "a/b/c" checks "a" and "a/b", not itself.
  for (size_t slash = rel.find('/'); slash != std::string_view::npos;
       slash = rel.find('/', slash + 1)) {
    if (held_.contains(rel.substr(0, slash))) return true;
  }
  return false;
}

bool DelayedLinks::at(std::string_view rel) const {
  return held_.contains(rel);
}

bool DelayedLinks::below(std::string_view rel) const {
  // The slash keeps "ab/x" from counting as below "a". Every key starting with "a/" sorts from
  // lower_bound("a/") on.
  std::string prefix = std::string(rel) + "/";
  auto it = held_.lower_bound(prefix);
  return it != held_.end() && it->first.starts_with(prefix);
}

std::optional<std::string> DelayedLinks::target(const std::string& rel) const {
  auto it = held_.find(rel);
  if (it == held_.end()) return std::nullopt;
  return it->second.link.target;
}

std::vector<const DelayedLinks::Link*> DelayedLinks::inOrder() const {
  std::vector<const Held*> held;
  held.reserve(held_.size());
  for (const auto& [rel, h] : held_) held.push_back(&h);
  // The map iterates by path, so the links are re-sorted by their arrival number.
  std::sort(held.begin(), held.end(),
            [](const Held* a, const Held* b) { return a->order < b->order; });
  std::vector<const Link*> out;
  out.reserve(held.size());
  for (const Held* h : held) out.push_back(&h->link);
  return out;
}

}  // namespace morvend
