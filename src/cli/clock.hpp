#pragma once
#include <chrono>
#include <mutex>

namespace morvend {

// Time as the program sees it: the steady hands the waiting loops measure
// with, and the wall time that dates are compared with and shown from. Tests
// put in a clock whose sleep only moves its own hands, so a 10-minute outage
// takes milliseconds, and whose date is whatever the test sets.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual WallTime wallNow() = 0;
  virtual void sleep(std::chrono::nanoseconds d) = 0;
};

// The system's clock.
Clock& realClock();

// The time `d` after `t`, held at the clock's far end instead of wrapping
// around into the past when a deadline lies beyond what the clock counts
// (a timeout of centuries typed by a user).
Clock::TimePoint timeAfter(Clock::TimePoint t, std::chrono::nanoseconds d);

// A clock that moves only when slept on; for tests. Calls on threads of
// their own (the MCP server's) may share it.
class FakeClock : public Clock {
 public:
  TimePoint now() override {
    std::lock_guard lock(mu_);
    return t_;
  }
  WallTime wallNow() override {
    std::lock_guard lock(mu_);
    return wall_ + std::chrono::duration_cast<WallTime::duration>(t_ - TimePoint{});
  }
  void sleep(std::chrono::nanoseconds d) override {
    std::lock_guard lock(mu_);
    t_ += d;
  }
  // The wall time now; sleeps move it on from there.
  void setWall(WallTime at) {
    std::lock_guard lock(mu_);
    wall_ = at - std::chrono::duration_cast<WallTime::duration>(t_ - TimePoint{});
  }

 private:
  std::mutex mu_;
  TimePoint t_{};
  WallTime wall_{};
};

}  // namespace morvend
