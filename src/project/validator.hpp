#pragma once
// The state of one validation and its rule groups; each group lives in the
// file named after what it checks.
#include <map>
#include <string>
#include <vector>

#include "project/model.hpp"
#include "project/patterns.hpp"
#include "project/validate.hpp"

namespace morvend::project {

using Path = std::vector<std::string>;

inline Path operator+(Path p, std::string seg) {
  p.push_back(std::move(seg));
  return p;
}

class validator {
 public:
  explicit validator(const File& file) : f(file) {}

  void add(std::string msg, const Path& path);

  // Rule groups, in the order Validate runs them.
  void top();
  void matrix();
  void runner();
  void templates();
  void scenarios();
  void checkpoints();
  void stages();
  void triggers();
  void release();
  void variables();

  // Shared by several groups.
  void hardware(const Template& t, const Path& path);
  void watches(const Watches& ws, bool offAllowed, const Path& path);
  void fwCfg(const FwCfg& entries, const Path& path);

  const File& f;
  std::vector<Problem> out;

 private:
  void subnet(const std::string& text, const Path& path, std::map<uint64_t, std::string>& used,
              const std::string& net);
  void searchVariables(const std::string& text, const Path& path, const WordSet& known);
};

// The first cycle of `after` among the scenarios, as "a -> b -> a"; empty
// when there is none.
std::string afterCycle(const std::map<std::string, Scenario>& scenarios);

// A USB disk size that matches usbSize, in MiB; saturates rather than wraps.
int64_t usbMiB(const std::string& size);

}  // namespace morvend::project
