#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context.hpp"

namespace morvend {

extern const char* const Version;

// 0, 2, 0, 326 of v0.2.0-326-gf7b24cb; none when the text has another form.
std::optional<std::vector<long long>> versionKey(std::string_view v);

// True when a is older than b; versions that do not compare are never older.
bool olderThan(std::string_view a, std::string_view b);

// Prints, once per process, that the portal knows a newer CLI than this one.
void noteNewer(Context& ctx, std::string_view server);

// The newest published version from the portal, or empty.
std::string latestCLI(Context& ctx);

}  // namespace morvend
