#pragma once
// A sound small project file whose sections a test replaces, and the
// problems the validator finds in it.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "project/load.hpp"
#include "project/validate.hpp"

namespace project_test {

using Sections = std::map<std::string, std::string>;

// The sections of the sound file, in the order they are written. A section
// given in `with` replaces the default (an empty text drops it); sections the
// default lacks are written after the others.
inline std::string projectFile(const Sections& with) {
  const std::vector<std::pair<std::string, std::string>> base = {
      {"project", " p"},
      {"repo", " o/p"},
      {"build", " {run: make}"},
      {"runner", " {template: r, run: sh run.sh $SCENARIO}"},
      {"templates", "\n  t: {image: t.img}"},
      {"scenarios", "\n  s: {vms: [t], timeout: 5m, fast: true}"},
  };
  std::string yaml;
  auto section = [&](const std::string& key, const std::string& value) {
    if (!value.empty()) yaml += key + ":" + value + "\n";
  };
  for (const auto& [key, value] : base) {
    auto it = with.find(key);
    section(key, it == with.end() ? value : it->second);
  }
  for (const auto& [key, value] : with) {
    bool inBase = false;
    for (const auto& b : base) inBase = inBase || b.first == key;
    if (!inBase) section(key, value);
  }
  return yaml;
}

// Each problem as "path: msg", in the validator's order.
inline std::vector<std::string> problemsOf(const Sections& with) {
  auto f = morvend::project::parse(projectFile(with));
  EXPECT_TRUE(f) << f.error().text << "\n" << projectFile(with);
  if (!f) return {"(did not load)"};
  std::vector<std::string> out;
  for (const auto& p : morvend::project::validate(*f)) out.push_back(p.path + ": " + p.msg);
  return out;
}

struct RuleCase {
  const char* name;
  Sections with;
  std::vector<std::string> problems;
};

inline void checkCases(const std::vector<RuleCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(problemsOf(c.with), c.problems) << c.name;
}

}  // namespace project_test
