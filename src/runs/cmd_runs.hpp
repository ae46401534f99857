#pragma once
#include <string_view>

#include "cli/words.hpp"

namespace morvend {

extern const std::string_view runsUsage;

// `morvend runs ...`: picks the sub-command and returns its exit code.
int cmdRuns(const Words& words);

// The runs usage text on stderr; exit code 2.
int runsUsageError();

int runsList();
int runsStart(const Words& rest);
int runsRerun(const std::string& id, const Words& rest);
int runsShow(const std::string& id);
int runsCancel(const std::string& id);

// Evidence and held scenarios.
int runsEvidence(const Words& rest);
int runsVMs(const std::string& id, bool json);
int runsPauses(const std::string& id, bool json);
int runsDecide(const std::string& id, const std::string& scenario, const std::string& decision);
int runsExec(const Words& rest);
int runsRetry(const Words& rest);
int runsPorts(const std::string& id, const std::string& vm);
int runsWeb(const Words& rest);

// A run id that must be a number (show, wait); prints the error when not.
bool checkRunId(const std::string& id);

}  // namespace morvend
