#include "mcp/calls.hpp"

namespace morvend {

std::list<Calls::Running> Calls::takeEnded() {
  std::list<Running> ended;
  for (auto it = running_.begin(); it != running_.end();) {
    auto next = std::next(it);
    if (it->done) ended.splice(ended.end(), running_, it);
    it = next;
  }
  return ended;
}

bool Calls::start(const std::string& id, Job job) {
  std::list<Running> ended;
  bool started = false;
  {
    std::lock_guard lock(mu_);
    ended = takeEnded();
    if (active_ < most_) {
      Running& call = running_.emplace_back();
      call.id = id;
      ++active_;
      // The record stays where it is (a list), and the thread's end waits
      // for this lock, so the thread may use it from its first step.
      call.thread = std::thread(
          [this, &call, job = std::move(job)] { end(call, job(call.stop.get_token())); });
      started = true;
    }
  }
  // Joined outside the lock: an ended thread takes the lock no more.
  for (auto& r : ended) r.thread.join();
  return started;
}

void Calls::end(Running& call, const std::string& answer) {
  std::lock_guard lock(mu_);
  // Under the lock that cancel takes, so a cancelled call is never answered
  // and a cancel after the answer finds the call ended.
  if (!call.stop.stop_requested()) writer_.write(answer);
  call.done = true;
  --active_;
}

void Calls::cancel(const std::string& id) {
  std::lock_guard lock(mu_);
  for (auto& call : running_) {
    if (!call.done && call.id == id) call.stop.request_stop();
  }
}

void Calls::finishAll() {
  std::list<Running> all;
  {
    std::lock_guard lock(mu_);
    all.swap(running_);
  }
  for (auto& r : all) r.thread.join();
}

}  // namespace morvend
