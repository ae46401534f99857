#pragma once
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "mcp/line_writer.hpp"

namespace morvend {

// The tool calls in flight, each on a thread of its own, so that the server
// reads and answers other requests while they run.
class Calls {
 public:
  // Makes the answer line of a call; the token tells of the host's cancel.
  using Job = std::function<std::string(std::stop_token)>;

  Calls(LineWriter& writer, size_t most) : writer_(writer), most_(most) {}
  ~Calls() { finishAll(); }
  Calls(const Calls&) = delete;
  Calls& operator=(const Calls&) = delete;

  // Runs the job of the request with that id (canonical JSON text) and
  // writes its answer, unless the call was cancelled meanwhile. False when
  // `most` calls are running already: then nothing runs.
  bool start(const std::string& id, Job job);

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
  void end(Running& call, const std::string& answer);

  LineWriter& writer_;
  const size_t most_;
  std::mutex mu_;
  std::list<Running> running_;
  size_t active_ = 0;
};

}  // namespace morvend
