/*
 * Copies the process environment into a sorted map, which find, get and set then use.
 */
#include "cli/context.hpp"

#include <unistd.h>

namespace morvend {

Environment Environment::fromProcess() {
  Environment e;
  // Entries without "=" are skipped, and emplace keeps the first value of a repeated name.
  for (char** v = environ; v && *v; ++v) {
    std::string_view entry(*v);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    // The first of two entries of one name wins, as getenv has it.
    e.vars_.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return e;
}

std::optional<std::string> Environment::find(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::string Environment::get(std::string_view name) const {
  return find(name).value_or("");
}

void Environment::set(std::string name, std::string value) {
  // Replaces any earlier value.
  vars_.insert_or_assign(std::move(name), std::move(value));
}

}  // namespace morvend
