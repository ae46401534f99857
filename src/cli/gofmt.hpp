#pragma once
#include <string>
#include <string_view>

namespace morvend {

// Text forms that C's printf lacks but the portal's texts use.

// %q: the text in double quotes with Go's escapes (\n, \t, \", \\, \x00,
// \u00a0 for unprintable runes, \x.. for bytes that are not UTF-8).
std::string goQuote(std::string_view text);

// The text as it stands but for the runes %q escapes as unprintable (control
// characters among them) and the bytes that are not UTF-8, which are written
// as %q writes them (\n, \x1b, \u202e): a name a server chose reaches a
// terminal as letters, never as control codes.
std::string escapeUnprintable(std::string_view text);

// %g with the shortest precision that reads back the same number, as in
// 1.5, 100000, 1e+06, 1.234e-05.
std::string goG(double v);

// A float as the JSON encoder writes it: fixed form unless |v| < 1e-6 or
// >= 1e21, then the shortest scientific form with e-7 rather than e-07.
std::string goJsonFloat(double v);

// Decodes one UTF-8 sequence at the front of s. Returns the rune and its byte
// length; an invalid sequence gives rune -1 and length 1.
std::pair<int, int> decodeRune(std::string_view s);

}  // namespace morvend
