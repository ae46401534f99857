/*
 * Declares the records that the portal's run endpoints decode into, each pairing JSON keys with
 * its members through a static fields() tuple. resultsAnswer and detailAnswer are fetched
 * separately, and their entries are tied together only by scenario name. The results listing and
 * the JUnit report group steps, checks, benches, evidence and timing under one scenario by that
 * name. The explain records nest a run's failures, each with its checks, log lines, file excerpts
 * and evidence sizes.
 */
#pragma once
// What a run produced, as the portal reports it: scenario outcomes, steps,
// checks, benchmarks, evidence, timing, and the failure digest. Shared by
// results, explain, wait and the agent tools.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/json.hpp"

namespace morvend {

// One scenario's outcome. The results listing prints took_s rounded to whole seconds and appends
// error in parentheses when it is not empty.
struct resScenario {
  std::string scenario;
  std::string result;
  std::string error;
  double took_s = 0;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &resScenario::scenario),
                      field("result", &resScenario::result), field("error", &resScenario::error),
                      field("took_s", &resScenario::took_s)};
  }
};

// A step, matched to its scenario by name; checks point back to it through resCheck::step.
struct resStep {
  std::string scenario;
  std::string name;
  std::string started_at;
  std::optional<std::string> ended_at;
  // Unset while the step has not ended; the results listing then shows RUNNING in its place.
  std::optional<std::string> result;
  // Byte counts. stepUsage prints them only when disk_read or net_in is set, writing "-" for any
  // that are missing; e.g. 1536 reads 2K and 3 << 20 reads 3.0M.
  std::optional<int64_t> disk_read;
  std::optional<int64_t> disk_write;
  std::optional<int64_t> net_in;
  std::optional<int64_t> net_out;
  static constexpr auto fields() {
    return std::tuple{
        field("scenario", &resStep::scenario),     field("name", &resStep::name),
        field("started_at", &resStep::started_at), field("ended_at", &resStep::ended_at),
        field("result", &resStep::result),         field("disk_read", &resStep::disk_read),
        field("disk_write", &resStep::disk_write), field("net_in", &resStep::net_in),
        field("net_out", &resStep::net_out)};
  }
};

// The result word decides the JUnit outcome: PASS and INFO pass, SKIP is skipped, and any other
// word is a failure.
struct resCheck {
  std::string scenario;
  // Empty for a check that belongs to the scenario rather than a step. Such checks are listed
  // after all steps, and in JUnit they get the bare scenario as classname instead of
  // "scenario/step".
  std::string step;
  std::string name;
  std::string result;
  std::string reason;
  // Unset when the portal gave no duration, and JUnit then writes no time attribute. When set,
  // 1500 becomes time="1.500".
  std::optional<int64_t> duration_ms;
  static constexpr auto fields() {
    return std::tuple{
        field("scenario", &resCheck::scenario), field("step", &resCheck::step),
        field("name", &resCheck::name),         field("result", &resCheck::result),
        field("reason", &resCheck::reason),     field("duration_ms", &resCheck::duration_ms)};
  }
};

struct resBench {
  std::string scenario;
  std::string step;
  std::string name;
  double value = 0;
  // May be empty; the listing then ends with the bare number, and the JUnit property holds the
  // number alone.
  std::string unit;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &resBench::scenario), field("step", &resBench::step),
                      field("name", &resBench::name), field("value", &resBench::value),
                      field("unit", &resBench::unit)};
  }
};

struct resFile {
  std::string scenario;
  std::string name;
  // Size in bytes, printed next to the runs evidence command that downloads the file.
  int64_t size = 0;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &resFile::scenario), field("name", &resFile::name),
                      field("size", &resFile::size)};
  }
};

struct resTimePart {
  std::string part;
  std::string kind;
  // Seconds one named part of a scenario took. The results listing sums a scenario's parts and
  // shows each part as a share of that sum.
  double seconds = 0;
  static constexpr auto fields() {
    return std::tuple{field("part", &resTimePart::part), field("kind", &resTimePart::kind),
                      field("seconds", &resTimePart::seconds)};
  }
};

// GET /api/runs/{id}/results. The arrays stay unset when the portal leaves
// them out, so `--json` can write them as null.
struct resultsAnswer {
  std::optional<std::vector<resStep>> steps;
  std::optional<std::vector<resCheck>> checks;
  std::optional<std::vector<resBench>> benches;
  static constexpr auto fields() {
    return std::tuple{field("steps", &resultsAnswer::steps),
                      field("checks", &resultsAnswer::checks),
                      field("benches", &resultsAnswer::benches)};
  }
};

// GET /api/runs/{id}/detail.
struct detailAnswer {
  std::optional<std::vector<resScenario>> scenarios;
  std::optional<std::vector<resFile>> evidence;
  // Keyed by scenario name, which printTimeSplit looks up. A scenario missing here, or one with an
  // empty list, prints no time line.
  std::optional<std::map<std::string, std::vector<resTimePart>>> timing;
  static constexpr auto fields() {
    return std::tuple{field("scenarios", &detailAnswer::scenarios),
                      field("evidence", &detailAnswer::evidence),
                      field("timing", &detailAnswer::timing)};
  }
};

// ---- The failure digest (GET /api/runs/{id}/explain).

struct checkVerdict {
  // One check inside a failureEntry, named by step and name as in resCheck.
  std::string step;
  std::string name;
  std::string result;
  std::string reason;
  int64_t runs = 0;
  int64_t fails = 0;
  int64_t last_pass = 0;
  std::string verdict;
  static constexpr auto fields() {
    return std::tuple{
        field("step", &checkVerdict::step),           field("name", &checkVerdict::name),
        field("result", &checkVerdict::result),       field("reason", &checkVerdict::reason),
        field("runs", &checkVerdict::runs),           field("fails", &checkVerdict::fails),
        field("last_pass", &checkVerdict::last_pass), field("verdict", &checkVerdict::verdict)};
  }
};

struct fileExcerpt {
  std::string file;
  std::vector<std::string> lines;
  static constexpr auto fields() {
    return std::tuple{field("file", &fileExcerpt::file), field("lines", &fileExcerpt::lines)};
  }
};

struct evidenceSize {
  std::string name;
  int64_t size = 0;
  static constexpr auto fields() {
    return std::tuple{field("name", &evidenceSize::name), field("size", &evidenceSize::size)};
  }
};

// One scenario's entry in the digest. Its lists are plain vectors rather than optionals, so unlike
// resultsAnswer it keeps no unset state for them.
struct failureEntry {
  std::string scenario;
  std::string result;
  std::string side;
  std::string error;
  std::string first_failed_step;
  std::vector<checkVerdict> failed_checks;
  std::vector<std::string> log;
  std::vector<fileExcerpt> excerpts;
  std::vector<std::string> out_of_memory;
  std::vector<evidenceSize> evidence;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &failureEntry::scenario),
                      field("result", &failureEntry::result),
                      field("side", &failureEntry::side),
                      field("error", &failureEntry::error),
                      field("first_failed_step", &failureEntry::first_failed_step),
                      field("failed_checks", &failureEntry::failed_checks),
                      field("log", &failureEntry::log),
                      field("excerpts", &failureEntry::excerpts),
                      field("out_of_memory", &failureEntry::out_of_memory),
                      field("evidence", &failureEntry::evidence)};
  }
};

// A benchmark against a baseline; `change` is relative (0.25 = 25 % more).
// The digest and the run comparison share it.
struct benchMove {
  std::string scenario;
  std::string name;
  std::string unit;
  double was = 0;
  double now = 0;
  double change = 0;
  static constexpr auto fields() {
    return std::tuple{field("scenario", &benchMove::scenario), field("name", &benchMove::name),
                      field("unit", &benchMove::unit),         field("was", &benchMove::was),
                      field("now", &benchMove::now),           field("change", &benchMove::change)};
  }
};

// The digest for one run as a whole, holding its failureEntry list and its benchMove list.
struct explainRecord {
  int64_t id = 0;
  std::string project;
  std::string status;
  std::string error;
  int64_t passed = 0;
  int64_t failed = 0;
  int64_t baseline = 0;
  std::vector<failureEntry> failures;
  std::vector<benchMove> benches_moved;
  static constexpr auto fields() {
    return std::tuple{field("id", &explainRecord::id),
                      field("project", &explainRecord::project),
                      field("status", &explainRecord::status),
                      field("error", &explainRecord::error),
                      field("passed", &explainRecord::passed),
                      field("failed", &explainRecord::failed),
                      field("baseline", &explainRecord::baseline),
                      field("failures", &explainRecord::failures),
                      field("benches_moved", &explainRecord::benches_moved)};
  }
};

}  // namespace morvend
