#pragma once
// The URL of a request as it goes on the wire. Paths are joined from words
// that the user, a run or an agent typed; some are put in as they stand. The
// server must get what a client that parses the joined URL would send, not a
// line that breaks the request or a path the HTTP library tidied.
#include <string>
#include <string_view>

#include "cli/error.hpp"

namespace morvend {

// The URL with its path and query made sendable: a blank, a byte of 0x80 and
// up, a quote, "#", "<", ">", "\", "^", "`", "{", "|", "}" and a "%" that
// does not start an escape are percent-encoded; "%XX" escapes, "/" and "?"
// (the first one starts the query) stay. "." and ".." segments stay as they
// are. A control character anywhere is an error: no sensible request holds
// one.
Result<std::string> wireUrl(std::string_view url);

}  // namespace morvend
