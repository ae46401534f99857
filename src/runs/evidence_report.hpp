#pragma once
// What `runs evidence --all` shows while several files arrive at once: on a
// terminal one progress line for them all, otherwise one summary line per
// file. Failures and the download's notes show either way. Safe to call from
// the threads that fetch.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/duration.hpp"
#include "cli/progress.hpp"

namespace morvend {

class EvidenceReport {
 public:
  EvidenceReport(Context& ctx, std::string label, int64_t totalBytes);

  // A note of one file's download ("download broke at ...: resuming").
  void note(const std::string& file, std::string_view text);
  void fetched(const std::string& file, int64_t bytes, Duration took, const std::string& sum);
  void skipped(const std::string& file, int64_t bytes, const std::string& sum);
  void failed(const std::string& file, const std::string& error);
  // The bytes of all files that are here so far (the terminal line).
  void arrived(int64_t bytes);
  void done();

 private:
  void line(const std::string& text);  // a whole line, the progress line making way

  std::mutex mu_;
  Context& ctx_;
  const std::string label_;
  const int64_t total_;
  const bool terminal_;
  std::optional<Progress> progress_;
  int64_t shown_ = 0;
};

}  // namespace morvend
