// The JUnit mapping: a run is the testsuites element, a scenario a
// testsuite, a check a testcase. What CI systems count is what the run says:
// FAIL and TIMEOUT are failures, SKIP is skipped, and a scenario or a run that
// failed without a failed check to show for it gets an error case of its own,
// so a failure never reads as a green report.
#include "runs/junit.hpp"

#include <cerrno>
#include <cstdio>

#include "cli/context.hpp"
#include "cli/flag_set.hpp"
#include "cli/fold_space.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "cli/part_file.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "cli/xml.hpp"

namespace morvend {

namespace {

enum class Outcome { passed, failure, error, skipped };

struct Case {
  std::string classname;
  std::string name;
  std::optional<double> seconds;
  Outcome outcome = Outcome::passed;
  std::string type;     // the result word, for failures, errors and skips
  std::string message;  // one line
  std::string text;     // the whole reason
  std::string out;      // a passed check's reason
};

struct Suite {
  std::string name;
  std::optional<double> seconds;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<Case> cases;
  std::string out;

  size_t count(Outcome o) const {
    size_t n = 0;
    for (const auto& c : cases) n += c.outcome == o;
    return n;
  }
};

std::string secondsText(double s) {
  return goSprintf("%.3f", s);
}

Outcome checkOutcome(const std::string& result) {
  if (result == "PASS" || result == "INFO") return Outcome::passed;
  if (result == "SKIP") return Outcome::skipped;
  // FAIL, TIMEOUT, and any result this client does not know: never a pass.
  return Outcome::failure;
}

Case checkCase(const resCheck& c) {
  Case k;
  k.classname = c.step.empty() ? c.scenario : c.scenario + "/" + c.step;
  k.name = c.name;
  if (c.duration_ms) k.seconds = static_cast<double>(*c.duration_ms) / 1000;
  k.outcome = checkOutcome(c.result);
  k.type = c.result;
  if (k.outcome == Outcome::passed) {
    k.out = c.reason;
  } else {
    k.message = foldSpace(c.reason);
    if (k.message.empty()) k.message = c.result.empty() ? "no result" : c.result;
    k.text = c.reason;
  }
  return k;
}

bool scenarioFailed(const std::string& result) {
  return !result.empty() && result != "PASS" && result != "SKIP";
}

const resScenario* findScenario(const RunResults& r, const std::string& name) {
  for (const auto& s : orEmpty(r.detail.scenarios)) {
    if (s.scenario == name) return &s;
  }
  return nullptr;
}

Suite scenarioSuite(const RunResults& r, const std::string& name) {
  Suite s;
  s.name = name;
  const resScenario* outcome = findScenario(r, name);
  if (outcome) {
    s.seconds = outcome->took_s;
    s.properties.emplace_back("result", outcome->result);
    if (!outcome->error.empty()) s.properties.emplace_back("error", outcome->error);
  }
  for (const auto& c : orEmpty(r.results.checks)) {
    if (c.scenario == name) s.cases.push_back(checkCase(c));
  }
  if (outcome && scenarioFailed(outcome->result) && s.count(Outcome::failure) == 0) {
    Case e{.classname = name,
           .name = "(scenario)",
           .outcome = Outcome::error,
           .type = outcome->result};
    e.text = outcome->error;
    e.message = outcome->error.empty() ? "scenario " + name + ": " + outcome->result
                                       : foldSpace(outcome->error);
    s.cases.push_back(std::move(e));
  }
  for (const auto& b : orEmpty(r.results.benches)) {
    if (b.scenario != name) continue;
    std::string key = "bench " + (b.step.empty() ? b.name : b.step + "/" + b.name);
    s.properties.emplace_back(key, b.unit.empty() ? goG(b.value) : goG(b.value) + " " + b.unit);
  }
  for (const auto& f : orEmpty(r.detail.evidence)) {
    if (f.scenario != name) continue;
    s.out += goSprintf("evidence %s (%v bytes): morvend runs evidence %d %s %s\n", f.name, f.size,
                       r.run.id, name, f.name);
  }
  return s;
}

// A run that did not pass but shows no failed case (its build broke, it was
// cancelled, it is still going) is one error, not an empty green report.
std::optional<Suite> runSuite(const RunResults& r, const std::vector<Suite>& suites) {
  if (statusCode(r.run.status) == 0) return std::nullopt;
  for (const auto& s : suites) {
    if (s.count(Outcome::failure) + s.count(Outcome::error) > 0) return std::nullopt;
  }
  std::string name = goSprintf("run #%d", r.run.id);
  Case e{.classname = name, .name = "(run)", .outcome = Outcome::error, .type = r.run.status};
  e.text = r.run.error;
  e.message = r.run.error.empty() ? goSprintf("run #%d %s", r.run.id, r.run.status)
                                  : foldSpace(r.run.error);
  Suite s{.name = name};
  s.properties.emplace_back("status", r.run.status);
  s.cases.push_back(std::move(e));
  return s;
}

// The totals as attributes. Only a testsuite carries skipped: the schema
// Jenkins' xunit plugin checks reports against has no such attribute on
// testsuites and refuses the whole report when it is there.
std::string counts(const std::vector<const Suite*>& suites, bool withSkipped) {
  size_t tests = 0, failures = 0, errors = 0, skipped = 0;
  for (const Suite* s : suites) {
    tests += s->cases.size();
    failures += s->count(Outcome::failure);
    errors += s->count(Outcome::error);
    skipped += s->count(Outcome::skipped);
  }
  std::string text =
      goSprintf(" tests=\"%v\" failures=\"%v\" errors=\"%v\"", tests, failures, errors);
  if (withSkipped) text += goSprintf(" skipped=\"%v\"", skipped);
  return text;
}

void renderCase(std::string& x, const Case& c) {
  x += goSprintf("    <testcase classname=\"%s\" name=\"%s\"", xmlAttr(c.classname),
                 xmlAttr(c.name));
  if (c.seconds) x += goSprintf(" time=\"%s\"", secondsText(*c.seconds));
  const char* child = c.outcome == Outcome::failure ? "failure"
                      : c.outcome == Outcome::error ? "error"
                                                    : nullptr;
  if (child) {
    x += goSprintf(">\n      <%s message=\"%s\" type=\"%s\">%s</%s>\n    </testcase>\n", child,
                   xmlAttr(c.message), xmlAttr(c.type), xmlText(c.text), child);
  } else if (c.outcome == Outcome::skipped) {
    x += ">\n      <skipped";
    if (!c.message.empty()) x += goSprintf(" message=\"%s\"", xmlAttr(c.message));
    x += "/>\n    </testcase>\n";
  } else if (!c.out.empty()) {
    x += goSprintf(">\n      <system-out>%s</system-out>\n    </testcase>\n", xmlText(c.out));
  } else {
    x += "/>\n";
  }
}

void renderSuite(std::string& x, const Suite& s) {
  x += goSprintf("  <testsuite name=\"%s\"%s", xmlAttr(s.name), counts({&s}, true));
  if (s.seconds) x += goSprintf(" time=\"%s\"", secondsText(*s.seconds));
  x += ">\n";
  if (!s.properties.empty()) {
    x += "    <properties>\n";
    for (const auto& [k, v] : s.properties) {
      x += goSprintf("      <property name=\"%s\" value=\"%s\"/>\n", xmlAttr(k), xmlAttr(v));
    }
    x += "    </properties>\n";
  }
  for (const auto& c : s.cases) renderCase(x, c);
  if (!s.out.empty()) x += goSprintf("    <system-out>%s</system-out>\n", xmlText(s.out));
  x += "  </testsuite>\n";
}

std::string project(const apiRun& run) {
  return run.args.substr(0, run.args.find(' '));
}

}  // namespace

std::string junitReport(const RunResults& r) {
  std::vector<Suite> suites;
  for (const auto& name : scenarioOrder(r)) suites.push_back(scenarioSuite(r, name));
  if (auto s = runSuite(r, suites)) suites.push_back(std::move(*s));

  std::vector<const Suite*> all;
  double seconds = 0;
  for (const auto& s : suites) {
    all.push_back(&s);
    seconds += s.seconds.value_or(0);
  }
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x += goSprintf("<testsuites name=\"%s\"%s time=\"%s\">\n",
                 xmlAttr(goSprintf("run #%d %s", r.run.id, project(r.run))), counts(all, false),
                 secondsText(seconds));
  for (const auto& s : suites) renderSuite(x, s);
  x += "</testsuites>\n";
  return x;
}

Status writeJUnit(Context& ctx, const RunResults& r, const std::string& target) {
  std::string report = junitReport(r);
  // Mode 0666 before the mask, and the system's words as they always read.
  if (target != "-") return writeWhole(target, report, {.mode = 0666, .why = errnoTextAsIs});
  out(ctx, report);
  if (std::fflush(ctx.io.out) != 0) return fail("write: " + errnoText(errno));
  return {};
}

Result<JUnitFlag> takeJUnitFlag(const Words& words, bool toStdout) {
  const char* wanted =
      toStdout ? "--junit: a file name, or - for standard output" : "--junit: a file name";
  auto [target, rest] = flagSet(words, "--junit");
  if (target && target->empty()) return fail(wanted);
  for (const auto& w : rest) {
    if (w == "--junit") return fail(wanted);
  }
  if (!toStdout && target == "-") {
    return fail("--junit -: standard output carries the wait's digest; give a file name");
  }
  return JUnitFlag{std::move(target), std::move(rest)};
}

int finishWithJUnit(Context& ctx, std::string_view prefix, const std::string& id,
                    const std::string& target, int code) {
  std::fflush(ctx.io.out);  // the wait's own output comes first, whatever follows
  auto fetched = fetchResults(ctx, id);
  Status st =
      fetched ? writeJUnit(ctx, *fetched, target) : Status(std::unexpected(fetched.error()));
  if (st) return code;
  errf(ctx, "%s JUnit report %s: %s\n", prefix, target, st.error().text);
  return code == 0 ? 1 : code;
}

}  // namespace morvend
