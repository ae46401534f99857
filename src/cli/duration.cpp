/*
 * Reads and prints durations in the form "1h2m3.5s". parseDuration turns signed runs of
 * number-and-unit pairs into nanoseconds and refuses totals beyond int64. formatDuration and
 * formatSeconds do the reverse, choosing ns, µs, ms or h/m/s by size. wholeSeconds clamps a double
 * into int64.
 */
#include "cli/duration.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "cli/gofmt.hpp"

namespace morvend {

namespace {

std::unexpected<Error> invalid(std::string_view text) {
  return fail("time: invalid duration " + goQuote(text));
}

// Nanoseconds per unit; 0 when the unit is unknown.
uint64_t unitScale(std::string_view u) {
  // A unit is read up to the next digit or ".", so it is matched whole: "ms" is never taken as
  // "m".
  static const std::pair<std::string_view, uint64_t> units[] = {
      {"ns", 1},
      {"us", 1000},
      {"\xc2\xb5s", 1000},  // U+00B5 micro sign
      {"\xce\xbcs", 1000},  // U+03BC Greek mu
      {"ms", 1000000},
      {"s", 1000000000ULL},
      {"m", 60ULL * 1000000000ULL},
      {"h", 3600ULL * 1000000000ULL},
  };
  for (const auto& [name, scale] : units) {
    if (name == u) return scale;
  }
  return 0;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Result<Duration> parseDuration(std::string_view text) {
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // A lone "0", with or without a sign, needs no unit; any other number must have one.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid(text);
  // 2^63 is one past the largest int64, so a negative total can still reach the smallest one.
  constexpr uint64_t maxNs = 1ULL << 63;
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(isDigit(s[0]) || s[0] == '.')) return invalid(text);
    uint64_t whole = 0;
    size_t i = 0;
    bool any = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Keeps whole * 10 + 9 at or below 2^63.
      if (whole > (maxNs - 9) / 10) return invalid(text);
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
      any = true;
    }
    uint64_t frac = 0;
    double fracScale = 1;
    if (i < s.size() && s[i] == '.') {
      ++i;
      for (; i < s.size() && isDigit(s[i]); ++i) {
        any = true;
        // Fraction digits beyond what fits are read but dropped. In "1.5s", frac 5 and fracScale
        // 10 add 5 * (1e9 / 10) to 1e9, giving 1.5e9.
        if (frac <= (maxNs - 9) / 10) {
          frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
          fracScale *= 10;
        }
      }
    }
    // "." and a unit with no number are refused; ".5s" is accepted.
    if (!any) return invalid(text);
    size_t u = i;
    while (u < s.size() && !isDigit(s[u]) && s[u] != '.') ++u;
    std::string_view unit = s.substr(i, u - i);
    if (unit.empty()) return fail("time: missing unit in duration " + goQuote(text));
    uint64_t scale = unitScale(unit);
    if (scale == 0) {
      return fail("time: unknown unit " + goQuote(unit) + " in duration " + goQuote(text));
    }
    // Refuses a whole part whose product with the unit would pass 2^63.
    if (whole > maxNs / scale) return invalid(text);
    uint64_t v = whole * scale;
    if (frac > 0)
      v += static_cast<uint64_t>(static_cast<double>(frac) *
                                 (static_cast<double>(scale) / fracScale));
    // total and v are each at most 2^63: their sum could wrap to 0.
    if (v > maxNs - total) return invalid(text);
    total += v;
    s.remove_prefix(u);
  }
  if (!neg) {
    // +2^63 does not fit an int64.
    if (total == maxNs) return invalid(text);
    return Duration(static_cast<int64_t>(total));
  }
  // -2^63 has no positive counterpart to negate.
  if (total == maxNs) return Duration::min();
  return Duration(-static_cast<int64_t>(total));
}

namespace {

// Writes v / 10^prec with its fraction, trailing zeros of the fraction dropped.
std::string fixedFraction(uint64_t v, int prec) {
  // For v 1500 and prec 3, the digits 0, 0, 5 are read from the right; printing starts at 5 and v
  // ends at 1, giving "1.5".
  std::string frac;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) frac.insert(frac.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  std::string out = std::to_string(v);
  if (print) out += "." + frac;
  return out;
}

// The size of a signed count, without negating it (the least int64 has no
// positive counterpart).
uint64_t magnitude(int64_t v) {
  // For -2^63, -(v + 1) is 2^63 - 1, and the + 1 after the cast gives 2^63 without overflow.
  return v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
}

// 1h2m3.5s from whole minutes and the nanoseconds past the last of them.
std::string minutesAndSeconds(uint64_t minutes, uint64_t nanos) {
  // Seconds are always printed: 3600 s gives "0s", then "0m0s", then "1h0m0s".
  std::string out = fixedFraction(nanos, 9) + "s";
  if (minutes > 0) {
    out = std::to_string(minutes % 60) + "m" + out;
    if (minutes >= 60) out = std::to_string(minutes / 60) + "h" + out;
  }
  return out;
}

constexpr uint64_t nsPerSecond = 1000000000ULL;

}  // namespace

std::string formatDuration(Duration d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  uint64_t u = magnitude(ns);
  std::string out;
  // 1500 ns gives "1.5µs", and 2,500,000 ns gives "2.5ms".
  if (u < 1000) {
    out = std::to_string(u) + "ns";
  } else if (u < 1000000) {
    out = fixedFraction(u, 3) + "\xc2\xb5s";
  } else if (u < nsPerSecond) {
    out = fixedFraction(u, 6) + "ms";
  } else {
    out = minutesAndSeconds(u / (60 * nsPerSecond), u % (60 * nsPerSecond));
  }
  return ns < 0 ? "-" + out : out;
}

std::string formatSeconds(int64_t seconds) {
  if (seconds == 0) return "0s";
  uint64_t u = magnitude(seconds);
  // The whole seconds are turned into nanoseconds, so no fraction appears: 90 gives "1m30s".
  std::string out = minutesAndSeconds(u / 60, u % 60 * nsPerSecond);
  return seconds < 0 ? "-" + out : out;
}

int64_t wholeSeconds(double seconds) {
  if (std::isnan(seconds)) return 0;
  // 2^63 is exact as a double; anything from there on is out of range.
  constexpr double limit = 9223372036854775808.0;
  if (seconds >= limit) return std::numeric_limits<int64_t>::max();
  if (seconds <= -limit) return std::numeric_limits<int64_t>::min();
  // The cast truncates toward zero, so -1.9 gives -1.
  return static_cast<int64_t>(seconds);
}

}  // namespace morvend
