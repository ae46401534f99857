// The rules about the project as a whole: top-level keys, matrix, runner,
// custom stages, triggers, release and the variables commands may use.
#include <set>

#include "cli/gofmt.hpp"
#include "project/patterns.hpp"
#include "project/validator.hpp"

namespace morvend::project {

namespace {

bool containsText(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

// The else-if makes an empty project name report only "required", never the name pattern as well.
void validator::top() {
  if (f.project.empty()) {
    add("required", {"project"});
  } else if (!matches(patterns().nameRe, f.project)) {
    add("lowercase letters, digits and dashes, starting with a letter", {"project"});
  }
  if (f.repo.empty()) add("required (Owner/repo on the lab's Gitea)", {"repo"});
  if (f.build.run.empty()) add("required", {"build", "run"});
}

void validator::matrix() {
  for (const auto& [key, values] : f.matrix) {
    const Path at{"matrix", key};
    if (!matches(patterns().keyRe, key))
      add("matrix key: lowercase letters, digits, underscore", at);
    if (values.empty()) add("needs at least one value", at);
    // The set holds views into the values, which outlive it, and every repeat after the first is
    // reported, so [x, x, x] gives two reports.
    std::set<std::string_view> seen;
    for (const auto& v : values) {
      if (!seen.insert(v).second) add("duplicate value " + goQuote(v), at);
    }
  }
}

void validator::runner() {
  const Runner& r = f.runner;
  const auto& p = patterns();
  // 0 is accepted as the absent value; only negative counts and counts above 64 are reported.
  if (f.parallel < 0 || f.parallel > 64) {
    add("parallel: 1 to 64 scenarios at once (0 or absent: 3)", {"parallel"});
  }
  if (r.templateName.empty())
    add("required: the project's runner VM template", {"runner", "template"});
  if (r.packages.size() > 100) add("packages: at most 100", {"runner", "packages"});
  for (const auto& pkg : r.packages) {
    if (!matches(p.debPkgRe, pkg)) {
      add("package " + goQuote(pkg) + ": a Debian package name (lowercase letters, digits, + - .)",
          {"runner", "packages"});
    }
  }
  // memory and disk are checked only when given, so leaving them out is never an error.
  if (!r.memory.empty() && !matches(p.sizeRe, r.memory)) {
    add("memory: e.g. 4096M or 4G", {"runner", "memory"});
  }
  if (!r.disk.empty() && !matches(p.diskRe, r.disk)) {
    add("disk: a size in G, e.g. 32G", {"runner", "disk"});
  }
  // 0 passes here as the absent value, although the message names 1 as the lowest count.
  if (r.cores < 0 || r.cores > 16) add("cores: 1 to 16", {"runner", "cores"});
  for (const auto& s : r.secrets) {
    if (!matches(p.nameRe, s)) {
      add("secret " + goQuote(s) + ": lowercase letters, digits and dashes", {"runner", "secrets"});
    }
  }
  // The check is a plain substring search for either spelling of the variable.
  if (r.run.empty()) {
    add("required: the command run once per scenario", {"runner", "run"});
  } else if (!containsText(r.run, "$SCENARIO") && !containsText(r.run, "${SCENARIO}")) {
    add("must pass $SCENARIO (the runner handles one scenario per call)", {"runner", "run"});
  }
}

void validator::stages() {
  // "fast" is known from the start so that the first custom stage may run after it. Each name is
  // added only after its own checks, so a stage can name only itself or an earlier stage as after,
  // and naming itself is reported as unknown.
  std::set<std::string, std::less<>> known{"fast"};
  const auto& vocab = vocabulary();
  for (size_t i = 0; i < f.stages.size(); ++i) {
    const Stage& s = f.stages[i];
    const Path at{"stages", std::to_string(i)};
    // The else-if chain reports at most one problem with the name, the first in this order.
    if (s.name.empty()) {
      add("name is required", at);
    } else if (!matches(patterns().nameRe, s.name)) {
      add("name: lowercase letters, digits and dashes", at);
    } else if (vocab.isBuiltinStage(s.name)) {
      add(goQuote(s.name) + " is a built-in stage", at);
    } else if (known.count(s.name)) {
      add("duplicate stage " + goQuote(s.name), at);
    }
    if (!s.after.empty() && !known.count(s.after)) {
      add("after " + goQuote(s.after) +
              ": a custom stage runs after fast or an earlier custom stage",
          at);
    }
    if (s.run.empty()) add("run is required", at);
    // validGates holds the empty text, so a stage without a gate passes.
    if (!has(vocab.validGates, s.gate)) add("gate: use zero-failures", at);
    if (!s.name.empty()) known.insert(s.name);
  }
}

void validator::triggers() {
  // A trigger may run until a built-in stage or any custom stage name, including a name the stage
  // rules report as bad.
  std::set<std::string, std::less<>> targets;
  for (auto name : vocabulary().builtinStages) targets.emplace(name);
  for (const auto& s : f.stages) targets.insert(s.name);
  for (const auto& [pattern, t] : f.triggers) {
    const Path at{"triggers", pattern};
    if (t.until.empty()) add("until is required", at);
    if (!targets.count(t.until)) add("until " + goQuote(t.until) + " is not a stage", at);
    // A valid until of "release" still needs the optional release section to exist.
    if (t.until == "release" && !f.release) {
      add("goes until release, but there is no release section", at);
    }
  }
}

void validator::release() {
  // Without a release section there is nothing to check; approval and version may each be left
  // empty, since both word sets hold the empty text.
  if (!f.release) return;
  const Release& r = *f.release;
  const auto& vocab = vocabulary();
  if (r.run.empty()) add("run is required", {"release"});
  if (!has(vocab.validApproval, r.approval))
    add("approval: use manual or auto", {"release", "approval"});
  if (!has(vocab.validVersion, r.version)) add("version: use from-tag", {"release", "version"});
}

void validator::searchVariables(const std::string& text, const Path& path, const WordSet& known) {
  re2::StringPiece input(text);
  std::string name;
  // FindAndConsume moves the input past each match and captures the bare name, so "echo ${VERSION}
  // $FOO" reports only FOO. A name that appears twice is reported twice.
  while (RE2::FindAndConsume(&input, patterns().varRe, &name)) {
    if (!has(known, name)) add("unknown variable $" + name, path);
  }
}

void validator::variables() {
  // Copied so that the matrix keys can be added; the key "distro" makes $DISTRO known.
  WordSet known = vocabulary().knownVariables;
  for (const auto& [key, values] : f.matrix) {
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    known.insert(upper);
  }
  // Only these fields are searched; scenario and template fields other than image are not.
  searchVariables(f.build.run, {"build", "run"}, known);
  for (const auto& a : f.build.artifacts) searchVariables(a, {"build", "artifacts"}, known);
  searchVariables(f.runner.setup, {"runner", "setup"}, known);
  searchVariables(f.runner.run, {"runner", "run"}, known);
  searchVariables(f.runner.teardown, {"runner", "teardown"}, known);
  for (const auto& [name, t] : f.templates) searchVariables(t.image, {"templates", name}, known);
  for (size_t i = 0; i < f.stages.size(); ++i) {
    searchVariables(f.stages[i].run, {"stages", std::to_string(i)}, known);
  }
  if (f.release) searchVariables(f.release->run, {"release"}, known);
}

}  // namespace morvend::project
