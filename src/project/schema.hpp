#pragma once
// The JSON Schema of morvend.yaml, made from the key catalogue, and the
// `schema` command that prints it.
#include "cli/context.hpp"
#include "cli/json.hpp"
#include "cli/words.hpp"

namespace morvend::project {

// A JSON Schema (draft 2020-12) of the project file: every key with its
// kind, description and example, the short forms the loader takes, the form
// rules of single values, and no other keys where the loader refuses them.
Json projectSchema();

}  // namespace morvend::project

namespace morvend {

// `morvend schema`: the schema on standard output, exit 0.
int cmdSchema(Context& ctx, const Words& words);

}  // namespace morvend
