#pragma once
#include <string_view>

#include "cli/error.hpp"
#include "project/model.hpp"

namespace morvend::project {

// One entry of a template's `web` list: "[name=]http:port" or
// "[name=]https:port". The name is not tested here.
Result<WebPort> parseWebPort(std::string_view entry);

}  // namespace morvend::project
