#pragma once

namespace morvend {

// `morvend version`: this program's version and the newest one published.
int cmdVersion();

}  // namespace morvend
