#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace morvend {

// A SHA-256 digest fed piece by piece, so a stream is hashed as it passes.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The lowercase hex digest of everything fed so far.
  std::string hex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvend
