/*
 * Prints the portal's global settings, or changes them when the first word is set and at least one
 * more word follows. To change them, it reads the current settings and makes every key but
 * updated_by and updated_at settable. It then applies the words and PUTs the whole object back.
 */
#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/set_fields.hpp"
#include "lab/lab.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr const char* path = "/api/settings/global";

}  // namespace

int cmdSettings(Context& ctx, const Words& words) {
  // set alone, with nothing after it, falls through to printing the settings.
  if (words.size() >= 2 && words[0] == "set")
    return settingsSet(ctx, Words(words.begin() + 1, words.end()));
  Json settings;
  if (auto st = call(ctx, "GET", path, std::nullopt, &settings); !st)
    return failWith(ctx.io, "morvend settings:", st.error());
  printJSON(ctx.io, sortKeys(settings));
  return 0;
}

int settingsSet(Context& ctx, const Words& words) {
  Json settings;
  if (auto st = call(ctx, "GET", path, std::nullopt, &settings); !st)
    return failWith(ctx.io, "morvend settings:", st.error());
  // An answer that is not an object becomes an empty object, which leaves no key settable.
  if (!settings.is_object()) settings = Json::object();
  std::vector<std::string> settable;
  for (const auto& [k, v] : settings.items()) {
    if (k != "updated_by" && k != "updated_at") settable.push_back(k);
  }
  if (auto st = setFields(settings, words, settable); !st) {
    errf(ctx, "morvend settings set: %s\n", st.error().text);
    return 2;
  }
  Json answer;
  if (auto st = call(ctx, "PUT", path, settings, &answer); !st)
    return failWith(ctx.io, "morvend settings set:", st.error());
  printJSON(ctx.io, sortKeys(answer));
  return 0;
}

}  // namespace morvend
