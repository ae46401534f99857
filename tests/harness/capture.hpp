#pragma once
// Temporary files for a context's output streams, for unit tests of code
// that prints: give streams() to the context, read what arrived.
#include <cstdio>
#include <string>

#include "cli/context.hpp"
#include "cli/io.hpp"

namespace morvend_test {

class CapturedIo {
 public:
  CapturedIo() : out_(std::tmpfile()), err_(std::tmpfile()) {}
  ~CapturedIo() {
    std::fclose(out_);
    std::fclose(err_);
  }
  CapturedIo(const CapturedIo&) = delete;
  CapturedIo& operator=(const CapturedIo&) = delete;

  // Standard input as the process has it; output into the files.
  morvend::Io streams() const { return morvend::Io{.out = out_, .err = err_}; }

  std::string out() { return read(out_); }
  std::string err() { return read(err_); }

 private:
  static std::string read(std::FILE* f) {
    std::fflush(f);
    std::string s;
    long end = std::ftell(f);
    s.resize(static_cast<size_t>(end));
    std::rewind(f);
    size_t n = std::fread(s.data(), 1, s.size(), f);
    s.resize(n);
    std::fseek(f, 0, SEEK_END);
    return s;
  }

  std::FILE* out_;
  std::FILE* err_;
};

// A context for code run in this process: its output into `io`, its time
// from `clock`, the portal at `url` with the token in the file `tokenPath`.
inline morvend::Context testContext(const CapturedIo& io, morvend::Clock& clock, std::string url,
                                    std::string tokenPath) {
  morvend::Context ctx;
  ctx.io = io.streams();
  ctx.clock = &clock;
  ctx.portal.base = std::move(url);
  ctx.portal.tokenPath = std::move(tokenPath);
  return ctx;
}

}  // namespace morvend_test
