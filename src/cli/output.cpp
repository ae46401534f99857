/*
 * Formats command output: indented JSON, a dash for empty text, byte sizes, error lines and RFC
 * 3339 times. parseRFC3339 checks the fixed layout and the field ranges. It then turns the civil
 * date and clock into Unix seconds and subtracts the zone offset. shortTime and shortDate use it
 * to print the instant in local time and pass unparsable text through unchanged.
 */
#include "cli/output.hpp"

#include <ctime>

#include "cli/io.hpp"

namespace morvend {

void printJSON(Io& io, const Json& value) {
  out(io, writeJson(value, {.indent = true}) + "\n");
}

std::string orDash(std::string_view text) {
  return text.empty() ? "-" : std::string(text);
}

namespace {

bool digits(std::string_view s, size_t at, size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day ends the year. For example, 1970-01-01 becomes
  // year 1969, doy 306 and doe 135080; with era 4 that totals 719468 days, and the subtraction
  // leaves 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A day past the month's end (2026-02-30) is not a time, not the next month.
int daysIn(int year, int mon) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return mon == 2 && leap ? 29 : days[mon - 1];
}

std::string localFormat(std::string_view text, const char* format) {
  auto secs = parseRFC3339(text);
  if (!secs) return std::string(text);
  auto t = static_cast<time_t>(*secs);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

Result<int64_t> parseRFC3339(std::string_view s) {
  int year, mon, day, hour, min, sec;
  // The size check comes before any index past 3 is read. Twenty bytes covers the 19-byte date and
  // time plus at least one zone byte.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mon) ||
      s[7] != '-' || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, min) || s[16] != ':' || !digits(s, 17, 2, sec)) {
    return fail("not an RFC 3339 time");
  }
  // Left-to-right evaluation checks mon before daysIn uses it as an index.
  if (mon < 1 || mon > 12 || day < 1 || day > daysIn(year, mon) || hour > 23 || min > 59 ||
      sec > 59) {
    return fail("not an RFC 3339 time");
  }
  size_t i = 19;
  // Fractional seconds need at least one digit and are dropped from the result.
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i + 1) return fail("not an RFC 3339 time");
    i = j;
  }
  int64_t offset = 0;
  std::string_view zone = s.substr(i);
  if (zone == "Z") {
    offset = 0;
  } else {
    int oh, om;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, oh) ||
        zone[3] != ':' || !digits(zone, 4, 2, om)) {
      return fail("not an RFC 3339 time");
    }
    // For example, +05:30 gives 19800, which is subtracted so the result counts from UTC.
    offset = (int64_t{oh} * 3600 + int64_t{om} * 60) * (zone[0] == '-' ? -1 : 1);
  }
  int64_t days = daysFromCivil(year, static_cast<unsigned>(mon), static_cast<unsigned>(day));
  return days * 86400 + int64_t{hour} * 3600 + int64_t{min} * 60 + sec - offset;
}

std::string shortTime(std::string_view rfc3339) {
  return localFormat(rfc3339, "%Y-%m-%d %H:%M");
}

std::string shortDate(std::string_view rfc3339) {
  return localFormat(rfc3339, "%Y-%m-%d");
}

std::string size(int64_t n) {
  // Whole KB are truncated: 1536 bytes prints as 1 KB, while 1572864 prints as 1.5 MB.
  if (n < 1024) return goSprintf("%d B", n);
  if (n < 1048576) return goSprintf("%d KB", n / 1024);
  return goSprintf("%.1f MB", static_cast<double>(n) / 1048576);
}

int failWith(Io& io, std::string_view prefix, const Error& e) {
  err(io, goSprintf("%s %s\n", prefix, e.text));
  return 1;
}

int failCLI(Io& io, const Error& e) {
  return failWith(io, "morvend runs:", e);
}

}  // namespace morvend
