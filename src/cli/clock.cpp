#include "cli/clock.hpp"
#include "cli/stoppable_sleep.hpp"

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

namespace morvend {

namespace {

class RealClock : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() override { return std::chrono::system_clock::now(); }
  void sleep(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

Clock& realClock() {
  static RealClock clock;
  return clock;
}

Clock::TimePoint timeAfter(Clock::TimePoint t, std::chrono::nanoseconds d) {
  using TimePoint = Clock::TimePoint;
  auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  auto by = d.count();
  if (by > 0 && at > std::numeric_limits<int64_t>::max() - by) return TimePoint::max();
  if (by < 0 && at < std::numeric_limits<int64_t>::min() - by) return TimePoint::min();
  return t + d;
}

bool sleepUnlessStopped(Clock& clock, std::chrono::nanoseconds d, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  if (&clock != &realClock()) {
    clock.sleep(d);
    return !stop.stop_requested();
  }
  // A condition that nothing but the stop request wakes: the wait ends when
  // the time is up or as soon as a stop is requested.
  std::mutex mu;
  std::condition_variable_any woken;
  std::unique_lock lock(mu);
  woken.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace morvend
