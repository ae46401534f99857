#include "mcp/calls.hpp"

#include <system_error>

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

Calls::Start Calls::start(const std::string& id, Job job) {
  std::list<Running> ended;
  Start started = Start::busy;
  {
    std::lock_guard lock(mu_);
    ended = takeEnded();
    if (active_ < most_) {
      Running& call = running_.emplace_back();
      call.id = id;
      // Queued here, so that calls take their turns in the order they came.
      uint64_t place = slots_.queue();
      // The record stays where it is (a list), and the thread's end waits
      // for this lock, so the thread may use it from its first step.
      try {
        call.thread =
            std::thread([this, &call, place, job = std::move(job)] { run(call, place, job); });
        ++active_;
        started = Start::started;
      } catch (const std::system_error&) {
        slots_.leave(place);
        running_.pop_back();
        started = Start::noThread;
      }
    }
  }
  // Joined outside the lock: an ended thread takes the lock no more.
  for (auto& r : ended) r.thread.join();
  return started;
}

void Calls::run(Running& call, uint64_t place, const Job& job) {
  std::stop_token stop = call.stop.get_token();
  SlotHold slot(slots_, place, stop);
  std::string answer;
  // The job answers its own failures; what still escapes it (no memory even
  // for that answer) must not end the server and every other call with it.
  try {
    if (slot.held()) answer = job(stop, slot);
  } catch (...) {
    answer.clear();
  }
  end(call, answer);
  // Freed before the slot goes to the next call.
  answer = std::string();
}

void Calls::end(Running& call, const std::string& answer) {
  std::lock_guard lock(mu_);
  // Under the lock that cancel takes, so a cancelled call is never answered
  // and a cancel after the answer finds the call ended.
  if (!answer.empty() && !call.stop.stop_requested()) writer_.write(answer);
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
