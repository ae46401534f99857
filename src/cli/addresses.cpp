/*
 * Web addresses quoted in messages, taken from build-time definitions.
 */
#include "cli/addresses.hpp"

namespace morvend {

const std::string_view manualAddress = MORVEND_MANUAL_URL;
const std::string_view downloadAddress = MORVEND_DOWNLOAD_URL;

}  // namespace morvend
