#pragma once

namespace morvend {

// While it lives, a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) first runs `restore(arg)`, then takes its default course, so a
// terminal mode or a half-written file does not outlive an interrupted
// command. Several may live at once, also on several threads: the handlers are
// installed with the first and the former actions put back with the last, and
// a signal runs every live restore, the newest first. A signal the process
// ignores (nohup, a background job) stays ignored.
//
// `restore` runs inside the signal handler: it may call only async-signal-safe
// functions (tcsetattr, unlink, write) and must not allocate or lock. What
// `arg` points to must stay put until the guard is gone.
class RestoreOnSignal {
 public:
  using Restore = void (*)(const void* arg) noexcept;

  RestoreOnSignal(Restore restore, const void* arg);
  ~RestoreOnSignal();
  RestoreOnSignal(const RestoreOnSignal&) = delete;
  RestoreOnSignal& operator=(const RestoreOnSignal&) = delete;

  // False when every place for a restore was taken; the work goes on uncovered.
  bool covered() const { return slot_ >= 0; }

  // True once a signal is ending the process. Its handler may already have
  // passed a guard armed meanwhile on another thread, so what such a guard
  // covers, made after its arming, is undone at once by its maker when this
  // is true.
  static bool ending();

 private:
  int slot_;
};

// Lets the ending signals through on the calling thread, and so on the
// threads it starts later. A process may start with them held back (a parent
// thread that waits for its signals with sigwait passes that on to what it
// runs); Ctrl-C would then wait, unseen, until the command ends by itself.
// main calls it first. A signal the process ignores stays ignored.
void letEndingSignalsThrough();

}  // namespace morvend
