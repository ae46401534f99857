#include <optional>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

// --days as Go's %d scan reads it: leading blanks and a sign, then digits up to
// the first character that cannot continue the number.
std::optional<int64_t> scanDays(std::string_view text) {
  while (!text.empty() &&
         (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r')) {
    text.remove_prefix(1);
  }
  return scanInt(text);
}

}  // namespace

int orgsSupport(Context& ctx, const std::string& org, const std::string& mode, const Words& rest) {
  auto [value, left] = flagValue(rest, "--days");
  int64_t days = 0;
  if (left.size() != rest.size()) {
    auto n = scanDays(value);
    if (!n || !left.empty()) {
      err(ctx, "morvend orgs support: --days N (0-30)\n");
      return 2;
    }
    days = *n;
  }
  apiOrg answer;
  Json body = {{"mode", mode}, {"days", days}};
  if (auto st =
          callInto(ctx, "PUT", "/api/orgs/" + pathEscape(org) + "/support-access", body, answer);
      !st) {
    return failWith(ctx.io, "morvend orgs:", st.error());
  }
  outf(ctx, "%s: support access %s\n", answer.name, support(*ctx.clock, answer));
  return 0;
}

}  // namespace morvend
