#pragma once
// Checking a loaded project file, and the `validate` command built on it.
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/words.hpp"
#include "project/model.hpp"

namespace morvend::project {

// One finding of the validator.
struct Problem {
  int line = 0;      // from 1; 0 when the file holds no document
  std::string path;  // dotted, as scenarios.boot.networks.lan.subnet
  std::string msg;
  // The node of the file the line is taken from (see Tree::locate); none
  // for a model without a node tree.
  uint32_t node = Node::none;

  // "line 12: scenarios.boot: msg", or "scenarios.boot: msg" without a line.
  std::string str() const;
};

// Every rule over the file, sorted by line and then by message.
std::vector<Problem> validate(const File& f);

// A text in memory loaded and validated, as an editor holds it: the model
// (with its node tree) or the load error, and the problems of a model that
// loaded. A stop requested meanwhile ends it early, as a load error.
struct Checked {
  Result<File> file;
  std::vector<Problem> problems;
};

Checked checkText(std::string_view text, const std::stop_token& stop = {});

// The result of loading and validating one file, for the command and the
// MCP tool alike.
struct Outcome {
  bool loaded = false;
  // The problems' text forms in order, or the load error as the only entry.
  std::vector<std::string> problems;
  size_t scenarios = 0;
  size_t stages = 0;

  bool ok() const { return loaded && problems.empty(); }
};

Outcome validateFile(const std::string& path);

// The lines the `validate` command prints: on success the one ok line (for
// standard output), otherwise the "path: ..." lines (for standard error);
// each without its newline. `ok` tells which.
struct ValidateText {
  bool ok = false;
  std::vector<std::string> lines;
};

ValidateText validateText(const std::string& path);

}  // namespace morvend::project

namespace morvend {

// `morvend validate [path]`: 0 when the file is sound, 1 otherwise.
int cmdValidate(Context& ctx, const Words& words);

}  // namespace morvend
