#pragma once
#include <cstdio>

#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

// `morvend mcp [--read-only]`: a Model Context Protocol server over the two
// streams, one JSON-RPC message a line. Returns 0 when the input ends (and
// every call in flight has been answered), 2 for a word it does not know.
int cmdMCP(Context& ctx, std::FILE* in, std::FILE* out, const Words& words = {});

}  // namespace morvend
