/*
 * Runs validations on a fixed pool of worker threads that share one mutex-guarded map from URI to
 * the newest pending text. update stores a text under a new generation and wakes the workers. Each
 * worker takes the pending text with the oldest generation, validates it with the lock released,
 * and publishes only if the document's generation has not changed meanwhile. publishNow and close
 * replace or remove the entry and stop any validation in flight; settle waits until no text is
 * pending and no worker is busy.
 */
#include "lsp/diagnoser.hpp"

#include "lsp/diagnostics.hpp"

namespace morvend {

Diagnoser::Diagnoser(Encoding enc, Publish publish) : enc_(enc), publish_(std::move(publish)) {
  for (size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this](const std::stop_token& st) { work(st); });
  }
}

Diagnoser::~Diagnoser() {
  for (auto& t : threads_) t.request_stop();
  changed_.notify_all();
  threads_.clear();  // joins, while the state above still lives
}

void Diagnoser::update(const std::string& uri, int64_t version,
                       std::shared_ptr<const std::string> text) {
  std::lock_guard lock(mu_);
  Pending& p = docs_[uri];
  // Stops the validation of the previous text; the generation check would drop its result anyway,
  // but stopping saves the work.
  p.running.request_stop();
  // The new stop source has no state until a worker takes the text, so a stop requested on it
  // before then does nothing.
  p = Pending{version, ++generation_, std::move(text), std::stop_source(std::nostopstate)};
  changed_.notify_all();
}

void Diagnoser::close(const std::string& uri) {
  std::lock_guard lock(mu_);
  if (auto it = docs_.find(uri); it != docs_.end()) {
    it->second.running.request_stop();
    docs_.erase(it);
  }
  // Published while the lock is held, as workers' results are, so it cannot interleave with them.
  publish_(uri, std::nullopt, "[]");
  settled_.notify_all();
}

void Diagnoser::publishNow(const std::string& uri, int64_t version,
                           const std::string& diagnostics) {
  std::lock_guard lock(mu_);
  Pending& p = docs_[uri];
  p.running.request_stop();
  // With no text, no worker takes this entry, and the new generation keeps any result still
  // running for this URI from being published.
  p = Pending{version, ++generation_, nullptr, std::stop_source(std::nostopstate)};
  publish_(uri, version, diagnostics);
  settled_.notify_all();
}

bool Diagnoser::hasWork() const {
  for (const auto& [uri, p] : docs_) {
    if (p.text) return true;
  }
  return false;
}

bool Diagnoser::idle() const {
  return busy_ == 0 && !hasWork();
}

void Diagnoser::settle() {
  std::unique_lock lock(mu_);
  settled_.wait(lock, [this] { return idle(); });
}

void Diagnoser::work(const std::stop_token& stop) {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, stop, [this] { return hasWork(); });
    if (stop.stop_requested()) return;
    // The document changed longest ago goes first, so that a busy one
    // cannot starve the others.
    auto next = docs_.end();
    for (auto it = docs_.begin(); it != docs_.end(); ++it) {
      if (it->second.text &&
          (next == docs_.end() || it->second.generation < next->second.generation)) {
        next = it;
      }
    }
    std::string uri = next->first;
    // A fresh stop source for each text taken, kept in the entry so that a later update,
    // publishNow or close can stop this validation.
    next->second.running = std::stop_source();
    // The copy keeps the text alive after the entry's pointer is cleared, and clearing it is what
    // stops hasWork from offering the same text to another worker.
    Pending taken = next->second;
    next->second.text = nullptr;
    ++busy_;
    lock.unlock();
    auto diagnostics = diagnosticsOf(*taken.text, enc_, taken.running.get_token());
    lock.lock();
    --busy_;
    auto now = docs_.find(uri);
    // Closed, or changed while this ran: the newer text is (or was) validated
    // on its own.
    if (diagnostics && now != docs_.end() && now->second.generation == taken.generation) {
      publish_(uri, taken.version, *diagnostics);
    }
    settled_.notify_all();
  }
}

}  // namespace morvend
