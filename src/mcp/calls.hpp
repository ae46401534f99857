#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "mcp/line_writer.hpp"
#include "mcp/work_slots.hpp"

namespace morvend {

// The tool calls in flight, each on a thread of its own, so that the server
// reads and answers other requests while they run. Of those, a few work at
// once (WorkSlots); the others wait for their turn in the order they came,
// and a cancel reaches them there too.
class Calls {
 public:
  // Makes the answer line of a call, holding its work slot; the token tells
  // of the host's cancel. An empty line answers nothing.
  using Job = std::function<std::string(std::stop_token, SlotHold&)>;

  enum class Start { started, busy, noThread };

  Calls(LineWriter& writer, size_t most, size_t working)
      : writer_(writer), most_(most), slots_(working) {}
  ~Calls() { finishAll(); }
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  // Runs the job of the request with that id (canonical JSON text) and
  // writes its answer, unless the call was cancelled meanwhile. Nothing runs
  // when `most` calls are in flight already (busy) or the system gives no
  // thread (noThread).
  Start start(const std::string& id, Job job);

  // Stops the calls of that id at their next sleep or portal call; their
  // answers are never written. An id of no running call is ignored.
  void cancel(const std::string& id);

  // Waits for every call to end (and to be answered).
  void finishAll();

 private:
  struct Running {
    std::string id;
    std::stop_source stop;
    std::thread thread;
    bool done = false;
  };

  // Joins the threads of ended calls; with the lock held.
  std::list<Running> takeEnded();
  void run(Running& call, uint64_t place, const Job& job);
  void end(Running& call, const std::string& answer);

  LineWriter& writer_;
  const size_t most_;
  WorkSlots slots_;
  std::mutex mu_;
  std::list<Running> running_;
  size_t active_ = 0;
};

}  // namespace morvend
