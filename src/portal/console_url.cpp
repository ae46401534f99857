/*
 * Turns the portal base URL into the WebSocket URL of one VM's serial console in a run.
 */
#include <string>

#include "portal/console_ws.hpp"

namespace morvend {

std::string consoleUrl(std::string_view base, std::string_view id, std::string_view vm) {
  std::string url;
  if (base.starts_with("http://")) {
    url = "ws" + std::string(base.substr(4));
  } else {
    if (base.starts_with("https")) base.remove_prefix(5);
    url = "wss" + std::string(base);
  }
  return url + "/api/runs/" + std::string(id) + "/consoles/" + std::string(vm) + "/serial";
}

}  // namespace morvend
