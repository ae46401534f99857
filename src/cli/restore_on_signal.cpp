#include "cli/restore_on_signal.hpp"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <mutex>

namespace morvend {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler reads only these, without locking: a slot is filled before it is
// armed and disarmed before it is given back. `order` ranks the live restores
// so the newest runs first (a terminal mode set inside another is undone
// before the outer one puts back the original).
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};
  std::atomic<RestoreOnSignal::Restore> restore{nullptr};
  std::atomic<const void*> arg{nullptr};
  std::atomic<unsigned long> order{0};
};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<const void*>::is_always_lock_free);
static_assert(std::atomic<unsigned long>::is_always_lock_free);

constexpr int slotCount = 32;
Slot slots[slotCount];
std::atomic<unsigned long> nextOrder{1};
// Set before the handler looks at the slots: a slot armed after that look is
// one whose maker sees this set.
std::atomic<bool> endingNow{false};

// Who installs and who puts back: guarded by the mutex, never touched by the
// handler.
std::mutex installing;
int live = 0;
struct sigaction former[std::size(endingSignals)];

extern "C" void runRestoresAndDie(int sig) {
  endingNow.store(true);
  bool done[slotCount] = {};
  for (;;) {
    int newest = -1;
    unsigned long newestOrder = 0;
    for (int i = 0; i < slotCount; ++i) {
      if (done[i] || !slots[i].armed.load()) continue;
      unsigned long o = slots[i].order.load();
      if (newest < 0 || o > newestOrder) newest = i, newestOrder = o;
    }
    if (newest < 0) break;
    done[newest] = true;
    if (auto fn = slots[newest].restore.load()) fn(slots[newest].arg.load());
  }
  // The signal is blocked while its handler runs, so the raise lands, with the
  // default action, as soon as the handler returns.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void installHandlers() {
  struct sigaction sa {};
  sa.sa_handler = runRestoresAndDie;
  sigemptyset(&sa.sa_mask);
  for (int sig : endingSignals) sigaddset(&sa.sa_mask, sig);
  for (size_t i = 0; i < std::size(endingSignals); ++i) {
    sigaction(endingSignals[i], nullptr, &former[i]);
    if (former[i].sa_handler == SIG_IGN) continue;
    sigaction(endingSignals[i], &sa, nullptr);
  }
}

void putBackHandlers() {
  for (size_t i = 0; i < std::size(endingSignals); ++i)
    sigaction(endingSignals[i], &former[i], nullptr);
}

}  // namespace

void letEndingSignalsThrough() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : endingSignals) sigaddset(&ending, sig);
  pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

bool RestoreOnSignal::ending() {
  return endingNow.load();
}

RestoreOnSignal::RestoreOnSignal(Restore restore, const void* arg) : slot_(-1) {
  for (int i = 0; i < slotCount; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    slots[i].restore.store(restore);
    slots[i].arg.store(arg);
    slots[i].order.store(nextOrder.fetch_add(1));
    slot_ = i;
    break;
  }
  if (slot_ < 0) return;
  {
    std::lock_guard lock(installing);
    if (live++ == 0) installHandlers();
  }
  slots[slot_].armed.store(true);
}

RestoreOnSignal::~RestoreOnSignal() {
  if (slot_ < 0) return;
  slots[slot_].armed.store(false);
  {
    std::lock_guard lock(installing);
    if (--live == 0) putBackHandlers();
  }
  slots[slot_].taken.store(false);
}

}  // namespace morvend
