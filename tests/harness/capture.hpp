#pragma once
// Points morvend's output streams at temporary files for the life of the
// object, for unit tests of code that prints.
#include <cstdio>
#include <string>

#include "cli/io.hpp"

namespace morvend_test {

class CapturedIo {
 public:
  CapturedIo() : saved_(morvend::io()), out_(std::tmpfile()), err_(std::tmpfile()) {
    morvend::io().out = out_;
    morvend::io().err = err_;
  }
  ~CapturedIo() {
    morvend::io() = saved_;
    std::fclose(out_);
    std::fclose(err_);
  }
  CapturedIo(const CapturedIo&) = delete;
  CapturedIo& operator=(const CapturedIo&) = delete;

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

  morvend::Io saved_;
  std::FILE* out_;
  std::FILE* err_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old, had_ = true;
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace morvend_test
