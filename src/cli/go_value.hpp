#pragma once
#include <string>

#include "cli/json.hpp"

namespace morvend {

// A generic value as Go's %v prints it: text unchanged, true/false, numbers
// in their shortest form, lists as [a b], objects as map[k:v] with sorted
// keys, and a missing (nullptr) or null value as <nil>.
std::string goValue(const Json* value);

// The value under a key of an object, or nullptr when the key is absent.
const Json* member(const Json& object, const std::string& key);

}  // namespace morvend
