// `version`: this program's version, and what the download area says is the
// newest. The portal's own notice of a newer CLI is in portal/newer.cpp.
#include "help/version.hpp"

#include "cli/addresses.hpp"
#include "cli/context.hpp"
#include "portal/newer.hpp"

namespace morvend {

int cmdVersion(Context& ctx) {
  outf(ctx, "morvend %s\n", Version);
  std::string latest = latestCLI(ctx);
  if (latest.empty()) return 0;
  if (olderThan(Version, latest)) {
    outf(ctx, "latest %s: a newer CLI is out, download it from %s\n", latest, downloadAddress);
  } else {
    outf(ctx, "latest %s: this is the latest\n", latest);
  }
  return 0;
}

}  // namespace morvend
