#pragma once
#include <string>
#include <string_view>

namespace morvend {

// The C library's words for an errno value with the first letter lower-cased,
// as the portal's own tools word them: "no such file or directory".
std::string errnoText(int code);

// The C library's words exactly ("No such file or directory"), for the few
// messages users and scripts have always seen that way.
std::string errnoTextAsIs(int code);

// "op path: why" for a failed file operation: "open f: no such file or directory".
std::string fileError(std::string_view op, std::string_view path, int code);

}  // namespace morvend
