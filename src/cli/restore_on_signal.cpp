#include "cli/restore_on_signal.hpp"

#include <pthread.h>
#include <unistd.h>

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

// Who installs and who puts back: guarded by the mutex, never touched by the
// handler.
std::mutex installing;
int live = 0;
struct sigaction former[std::size(endingSignals)];

// Ends the process by the signal's default action. The default is put back
// here rather than trusted: another thread may have put back or installed a
// handler meanwhile. The signal is then let through on this thread and sent
// to it, so it lands before the handler returns; should the process still be
// here, it exits as a shell reports an end by that signal.
[[noreturn]] void dieBy(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  _exit(128 + sig);
}

extern "C" void runRestoresAndDie(int sig) {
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
  dieBy(sig);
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
