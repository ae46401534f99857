#pragma once
// Validation off the reading thread: each document's newest text is
// validated once the previous validation is done, the versions in between
// skipped, and a result is published only while it is still the newest.
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/json.hpp"
#include "lsp/positions.hpp"

namespace morvend {

class Diagnoser {
 public:
  // Called with a document's URI, its version (none for a closed one) and
  // its diagnostics, never on two threads at once.
  using Publish =
      std::function<void(const std::string& uri, std::optional<int64_t> version, const Json&)>;

  Diagnoser(Encoding enc, Publish publish);
  ~Diagnoser();
  Diagnoser(const Diagnoser&) = delete;
  Diagnoser& operator=(const Diagnoser&) = delete;

  // A new text of an open document.
  void update(const std::string& uri, int64_t version, std::shared_ptr<const std::string> text);
  // The document was closed: nothing more is published for it but the
  // empty list, at once.
  void close(const std::string& uri);
  // Publishes these diagnostics at once, in place of any result in flight.
  void publishNow(const std::string& uri, int64_t version, const Json& diagnostics);
  // Returns when every text given so far has been validated and published.
  void settle();

 private:
  struct Pending {
    int64_t version = 0;
    uint64_t generation = 0;  // ours: a version may repeat, this never does
    std::shared_ptr<const std::string> text;  // none once taken for validation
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
  bool busy_ = false;
  std::jthread worker_;  // last: it starts when everything above is ready
};

}  // namespace morvend
