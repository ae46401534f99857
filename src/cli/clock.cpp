#include "cli/clock.hpp"

#include <thread>

namespace morvend {

namespace {

class RealClock : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

RealClock realClock;
Clock* current = &realClock;

}  // namespace

Clock& currentClock() { return *current; }
void setClock(Clock* c) { current = c ? c : &realClock; }

}  // namespace morvend
