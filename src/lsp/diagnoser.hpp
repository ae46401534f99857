#pragma once
// Validation off the reading thread: each document's newest text is
// validated, the versions typed meanwhile skipped, a validation that a newer
// text makes moot stopped, and a result published only while it is still
// the newest.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "lsp/positions.hpp"

namespace morvend {

class Diagnoser {
 public:
  // Called with a document's URI, its version (none for a closed one) and
  // the JSON text of its diagnostics, never on two threads at once.
  using Publish = std::function<void(const std::string& uri, std::optional<int64_t> version,
                                     const std::string& diagnostics)>;

  // A moot validation stops at its next check, not at once (the rules
  // themselves run to their end): a second worker takes the newest text
  // meanwhile.
  static constexpr size_t workers = 2;

  Diagnoser(Encoding enc, Publish publish);
  ~Diagnoser();
  Diagnoser(const Diagnoser&) = delete;
  Diagnoser& operator=(const Diagnoser&) = delete;

  // A new text of an open document.
  void update(const std::string& uri, int64_t version, std::shared_ptr<const std::string> text);
  // The document was closed: its empty list is published at once, and
  // nothing after it.
  void close(const std::string& uri);
  // Publishes these diagnostics at once, in place of any result in flight.
  void publishNow(const std::string& uri, int64_t version, const std::string& diagnostics);
  // Returns when every text given so far has been validated and published.
  void settle();

 private:
  struct Pending {
    int64_t version = 0;
    uint64_t generation = 0;                  // ours: a version may repeat, this never does
    std::shared_ptr<const std::string> text;  // none once taken for validation
    std::stop_source running;                 // of the validation of the last text taken
  };

  void work(const std::stop_token& stop);
  bool hasWork() const;  // a text waits for validation
  bool idle() const;

  const Encoding enc_;
  const Publish publish_;
  mutable std::mutex mu_;
  std::condition_variable_any changed_;
  std::condition_variable settled_;
  std::map<std::string, Pending> docs_;
  uint64_t generation_ = 0;
  size_t busy_ = 0;                    // validations running
  std::vector<std::jthread> threads_;  // last: they start when everything above is ready
};

}  // namespace morvend
