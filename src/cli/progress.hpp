#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "cli/context.hpp"

namespace morvend {

// A one-line display of a long transfer on stderr: bytes, rate, and the time
// left when the size is known. It shows only to a person at a terminal
// (stderr a tty, TERM not "dumb"); in a pipe or a file nothing is written, so
// what scripts read stays exactly as it was. NO_COLOR drops the highlight.
class Progress {
 public:
  Progress(Context& ctx, std::string label, int64_t total);  // total < 0: not known
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void advance(int64_t bytes);   // more bytes moved
  void restart(int64_t done);    // the count starts over at done (a resumed transfer)
  void setTotal(int64_t total);  // the size became known
  void done();                   // clears the line; further calls do nothing

 private:
  void draw(bool force);
  std::string line() const;

  Io& io_;
  Clock& clock_;
  bool enabled_;
  bool colour_;
  std::string label_;
  int64_t total_;
  int64_t done_ = 0;
  int64_t startDone_ = 0;
  Clock::TimePoint start_, lastDraw_{};
  size_t width_ = 0;
};

// Whether a progress display is wanted on stderr now.
bool progressWanted(const Context& ctx);

}  // namespace morvend
