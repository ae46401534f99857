#pragma once
// Text made safe for an XML 1.0 document. The portal's texts can hold
// anything (control characters from a serial log, broken UTF-8 cut from a
// larger message), and XML 1.0 has no way at all to write some of them, not
// even as a character reference: those are replaced by U+FFFD, so whatever
// the input, the document stays well-formed.
#include <string>
#include <string_view>

namespace morvend {

// Character data: & < > escaped, a carriage return as &#13; (a parser would
// otherwise turn it into a line feed).
std::string xmlText(std::string_view text);

// An attribute value for double quotes: also " and ', and tab, line feed and
// carriage return as references, which a parser would otherwise turn into
// blanks.
std::string xmlAttr(std::string_view text);

}  // namespace morvend
