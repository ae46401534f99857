#pragma once
#include <cstdio>

namespace morvend {

// `morvend mcp`: a Model Context Protocol server over the two streams, one
// JSON-RPC message a line. Returns 0 when the input ends.
int cmdMCP(std::FILE* in, std::FILE* out);

}  // namespace morvend
