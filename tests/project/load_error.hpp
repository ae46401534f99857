#pragma once
// What loading a project file's text gives, in one word for the tables of
// cases: "(loaded)", or the error's text.
#include <string>

#include "project/load.hpp"

namespace project_test {

inline std::string loadError(const std::string& yaml) {
  auto f = morvend::project::parse(yaml);
  return f ? "(loaded)" : f.error().text;
}

}  // namespace project_test
