#pragma once
// The portal's records of paused and held scenarios: a run's VMs, the
// consoles it offers, its pauses and the retries of a scenario's script.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "cli/json.hpp"

namespace morvend {

struct apiRunVM {
  std::string scenario;  // empty for the run's own VMs (the runner)
  std::string name;
  std::string role;
  std::string kind;  // runner, gateway or kestrin
  int64_t vmid = 0;
  std::string node;
  std::string templ;
  std::string ip;
  std::optional<std::string> powered_on;
  std::optional<double> lease_after_s;  // seconds from power-on to an address

  static constexpr auto fields() {
    return std::tuple{field("scenario", &apiRunVM::scenario),
                      field("name", &apiRunVM::name),
                      field("role", &apiRunVM::role),
                      field("kind", &apiRunVM::kind),
                      field("vmid", &apiRunVM::vmid),
                      field("node", &apiRunVM::node),
                      field("template", &apiRunVM::templ),
                      field("ip", &apiRunVM::ip),
                      field("powered_on", &apiRunVM::powered_on),
                      field("lease_after_s", &apiRunVM::lease_after_s)};
  }
};

struct apiConsole {
  std::string vm;
  std::string scenario;
  bool full = false;    // typing allowed now
  bool screen = false;  // a screen is available
  bool web = false;     // web ports are available

  static constexpr auto fields() {
    return std::tuple{field("vm", &apiConsole::vm), field("scenario", &apiConsole::scenario),
                      field("full", &apiConsole::full), field("screen", &apiConsole::screen),
                      field("web", &apiConsole::web)};
  }
};

struct apiPause {
  std::string scenario;
  std::string step;  // the step that failed; empty for a hold
  std::string kind;  // "hold", or a pause
  std::string since;
  std::string until;

  static constexpr auto fields() {
    return std::tuple{field("scenario", &apiPause::scenario), field("step", &apiPause::step),
                      field("kind", &apiPause::kind), field("since", &apiPause::since),
                      field("until", &apiPause::until)};
  }
};

struct apiRetry {
  std::string name;  // unit.retry1
  std::string scenario;
  std::string step;  // empty: every step
  std::string commit;
  std::string by;
  std::string started;
  std::optional<std::string> ended;
  std::string result;  // "running", then PASS, FAIL ...
  int64_t exit = 0;
  std::string output;

  static constexpr auto fields() {
    return std::tuple{field("name", &apiRetry::name),   field("scenario", &apiRetry::scenario),
                      field("step", &apiRetry::step),   field("commit", &apiRetry::commit),
                      field("by", &apiRetry::by),       field("started", &apiRetry::started),
                      field("ended", &apiRetry::ended), field("result", &apiRetry::result),
                      field("exit", &apiRetry::exit),   field("output", &apiRetry::output)};
  }
};

}  // namespace morvend
