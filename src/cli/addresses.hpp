#pragma once
#include <string_view>

namespace morvend {

// Web addresses the program quotes in its messages; build settings.
extern const std::string_view manualAddress;    // the published CLI manual
extern const std::string_view downloadAddress;  // the portal's download page

}  // namespace morvend
