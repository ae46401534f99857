// `version`: this program's version, and what the download area says is the
// newest. The portal's own notice of a newer CLI is in portal/newer.cpp.
#include "help/version.hpp"

#include <fmt/format.h>

#include "cli/addresses.hpp"
#include "cli/context.hpp"
#include "portal/newer.hpp"

namespace morvend {

int cmdVersion(Context& ctx) {
  out(ctx, fmt::format("morvend {}\n", Version));
  std::string latest = latestCLI(ctx);
  if (latest.empty()) return 0;
  if (olderThan(Version, latest)) {
    out(ctx, fmt::format("latest {}: a newer CLI is out, download it from {}\n", latest,
                         downloadAddress));
  } else {
    out(ctx, fmt::format("latest {}: this is the latest\n", latest));
  }
  return 0;
}

}  // namespace morvend
