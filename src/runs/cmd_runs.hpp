#pragma once
#include <string_view>

#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

extern const std::string_view runsUsage;

// `morvend runs ...`: picks the sub-command and returns its exit code.
int cmdRuns(Context& ctx, const Words& words);

// The runs usage text on stderr; exit code 2.
int runsUsageError(Context& ctx);

int runsList(Context& ctx);
int runsStart(Context& ctx, const Words& rest);
int runsRerun(Context& ctx, const std::string& id, const Words& rest);
int runsShow(Context& ctx, const std::string& id);
int runsCancel(Context& ctx, const std::string& id);

// Evidence and held scenarios.
int runsEvidence(Context& ctx, const Words& rest);
int runsVMs(Context& ctx, const std::string& id, bool json);
int runsPauses(Context& ctx, const std::string& id, bool json);
int runsDecide(Context& ctx, const std::string& id, const std::string& scenario,
               const std::string& decision);
int runsExec(Context& ctx, const Words& rest);
int runsConsole(Context& ctx, const std::string& id, const std::string& vm);
int runsRetry(Context& ctx, const Words& rest);
int runsPorts(Context& ctx, const std::string& id, const std::string& vm);
int runsWeb(Context& ctx, const Words& rest);

// A run id that must be a number (show, wait); prints the error when not.
bool checkRunId(Context& ctx, const std::string& id);

}  // namespace morvend
