#pragma once
// The text of an open document as the editor's changes leave it.
#include <cstdint>
#include <memory>
#include <string>

#include "cli/error.hpp"
#include "cli/json.hpp"
#include "lsp/positions.hpp"

namespace morvend {

struct Document {
  int64_t version = 0;
  // Shared with the validation of this version, which may still run when
  // the next change comes in: each version is a text of its own.
  std::shared_ptr<const std::string> text = std::make_shared<const std::string>();
  // Its text is no longer known (a change that could not be applied): its
  // changes are ignored until it is opened again.
  bool lost = false;
};

// Applies the contentChanges of a didChange in order: a change with a range
// replaces that range, one without replaces the whole text. Fails, leaving
// the document as it was, on a change that is not one.
Status applyChanges(Document& doc, const Json& changes, Encoding enc);

}  // namespace morvend
