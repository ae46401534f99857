#pragma once
// What the demo portal says about a run besides its record: output, scenario
// outcomes, results, failure digest, output search and comparison. The demo
// project "demo" has two scenarios, boot and network; a run that includes
// network fails (no route to the gateway), one without it passes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "double/portal_double.hpp"

namespace portal_double {

struct DemoRunView {
  long long id = 0;
  std::string args;
  std::string status;  // queued, running, passed, failed, cancelled
};

// Whether a run with these args ends failed.
bool demoFails(std::string_view args);

// The run's output as far as its status goes.
std::string demoOutput(const DemoRunView& run);

// The answer to GET /api/runs/{id}/{sub} (sub: detail, results, explain,
// grep, diff/{to}, pauses); `runs` is every run, oldest first.
Response demoFollow(const std::vector<DemoRunView>& runs, const DemoRunView& run,
                    std::string_view sub, const Request& req);

}  // namespace portal_double
