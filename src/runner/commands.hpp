#pragma once
// The commands a runner script calls inside a run. Each returns the exit code.
#include "cli/words.hpp"

namespace morvend {

int cmdEnv(const Words& words);
int cmdStep(const Words& words);
int cmdWaitDecision(const Words& words);
int cmdCheck(const Words& words);
int cmdBench(const Words& words);
int cmdSecret(const Words& words);
int cmdEvidence(const Words& words);
int cmdCache(const Words& words);
int cmdVM(const Words& words);
int cmdReleaseAsset(const Words& words);
int cmdWatch(const Words& words);
int cmdEvents(const Words& words);

}  // namespace morvend
