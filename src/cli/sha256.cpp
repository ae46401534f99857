/*
 * Wraps an OpenSSL digest context for SHA-256 behind a pimpl: construction initialises it, update
 * feeds bytes, and hex may be called between updates.
 */
#include "cli/sha256.hpp"

#include <openssl/evp.h>

namespace morvend {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr);
}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::hex() {
  // Finalise a copy, so that more can still be fed after a look.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  EVP_MD_CTX_copy_ex(copy, impl_->ctx);
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(copy, d, &n);
  EVP_MD_CTX_free(copy);
  // Each digest byte becomes two lowercase hex digits, high nibble first, so SHA-256's 32 bytes
  // give 64 characters.
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += digits[d[i] >> 4];
    out += digits[d[i] & 15];
  }
  return out;
}

}  // namespace morvend
