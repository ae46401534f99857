#pragma once
// The commands a runner script calls inside a run. Each returns the exit code.
#include "cli/context.hpp"
#include "cli/words.hpp"

namespace morvend {

int cmdEnv(Context& ctx, const Words& words);
int cmdStep(Context& ctx, const Words& words);
int cmdWaitDecision(Context& ctx, const Words& words);
int cmdCheck(Context& ctx, const Words& words);
int cmdBench(Context& ctx, const Words& words);
int cmdSecret(Context& ctx, const Words& words);
int cmdEvidence(Context& ctx, const Words& words);
int cmdCache(Context& ctx, const Words& words);
int cmdVM(Context& ctx, const Words& words);
int cmdReleaseAsset(Context& ctx, const Words& words);
int cmdWatch(Context& ctx, const Words& words);
int cmdEvents(Context& ctx, const Words& words);

}  // namespace morvend
