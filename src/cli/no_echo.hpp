#pragma once
#include <string>

#include "cli/error.hpp"

namespace morvend {

// Reads one line from the terminal at fd with echo off; the line's end is not
// part of it. At most max bytes are read. Echo comes back on every way out: a
// normal return, an error, and Ctrl-C or another ending signal, after which
// the signal takes its course.
Result<std::string> readHiddenLine(int fd, size_t max);

}  // namespace morvend
