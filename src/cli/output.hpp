#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/error.hpp"
#include "cli/io.hpp"
#include "cli/json.hpp"

namespace morvend {

// A value on stdout with two-space indentation and a newline.
void printJSON(Io& io, const Json& value);

// The text, or "-" when empty.
std::string orDash(std::string_view text);

// An RFC 3339 time as local "2026-03-01 14:05"; text that does not parse is
// returned as it stands. (The word `short` is taken by the language.)
std::string shortTime(std::string_view rfc3339);

// A local date "2026-03-01" of an RFC 3339 time, or the text unchanged.
std::string shortDate(std::string_view rfc3339);

// Seconds since the epoch of an RFC 3339 time.
Result<int64_t> parseRFC3339(std::string_view text);

// 1023 B, 1 KB, 1.0 MB.
std::string size(int64_t bytes);

// Megabytes to gigabytes.
inline double gb(double megabytes) {
  return megabytes / 1024;
}

// "morvend runs: <error>" on stderr; exit code 1.
int failCLI(Io& io, const Error& e);

// "<prefix> <error>" on stderr; exit code 1. The general form of failCLI.
int failWith(Io& io, std::string_view prefix, const Error& e);

}  // namespace morvend
