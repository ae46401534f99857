#pragma once
#include <string>
#include <vector>

#include "cli/error.hpp"
#include "cli/json.hpp"

namespace morvend {

// Applies key=value words to a generic object in place. A value takes the
// type of the key's current value: a boolean stays a boolean, a number a
// number, anything else becomes text. Only the settable keys may be named.
// At the first bad word the work stops; the words before it have already
// changed the object, so callers send nothing on an error.
Status setFields(Json& object, const std::vector<std::string>& words,
                 const std::vector<std::string>& settable);

}  // namespace morvend
