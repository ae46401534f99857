#pragma once
#include <chrono>

namespace morvend {

// Time as the waiting loops see it. Tests put in a clock whose sleep only
// moves its own hands, so a 10-minute outage takes milliseconds.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(std::chrono::nanoseconds d) = 0;
};

// The clock in use: the real one unless a test set another.
Clock& currentClock();
void setClock(Clock* c);  // nullptr puts the real clock back

// A clock that moves only when slept on; for tests.
class FakeClock : public Clock {
 public:
  TimePoint now() override { return t_; }
  void sleep(std::chrono::nanoseconds d) override { t_ += d; }

 private:
  TimePoint t_{};
};

}  // namespace morvend
