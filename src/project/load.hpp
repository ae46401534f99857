#pragma once
#include <stop_token>
#include <string>
#include <string_view>

#include "cli/error.hpp"
#include "project/model.hpp"

namespace morvend::project {

// Decodes the first document of the text into a File, strictly: every key
// the model does not declare, every value of the wrong kind and every key
// given twice in one mapping is reported, one per line with its line number.
// An input without a document fails with "EOF".
// A stop requested meanwhile ends it early with an error.
Result<File> parse(std::string_view text, const std::stop_token& stop = {});

// Reads the file at the path and parses it; a read error names the path. A
// larger file than projectFileMax (or /dev/zero, an endless pipe) is refused
// after reading just past the limit.
Result<File> load(const std::string& path);

// The JSON form of a duration: its text in double quotes, as "20m0s".
std::string durationJson(Duration d);

}  // namespace morvend::project
