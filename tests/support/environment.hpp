#pragma once
#include <map>
#include <string>
#include <vector>

namespace morvend_test {

// The environment the tests run morvend with, "NAME=value" each: PATH,
// HOME, TZ=UTC, MORVEND_NO_UPDATE_NOTE=1 and the sanitizers' options, with
// the extra variables added (or replacing those).
std::vector<std::string> morvendEnvironment(const std::map<std::string, std::string>& extra);

}  // namespace morvend_test
