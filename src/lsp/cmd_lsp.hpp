#pragma once
#include <cstdio>

#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

// `morvend lsp`: a language server for the project file over the two
// streams, Content-Length framed. Returns 0 after shutdown and exit, 1 when
// the input ends or breaks without them, 2 for a word it does not know.
int cmdLSP(Context& ctx, std::FILE* in, std::FILE* out, const Words& words = {});

}  // namespace morvend
