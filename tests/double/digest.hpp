/*
 * Hex-encodes SHA-256 digests computed with a one-shot OpenSSL EVP call, in lowercase with the
 * high nibble first, so each byte becomes two characters.
 */
#pragma once
// SHA-256 as the portal announces it: lowercase hexadecimal.
#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace portal_double {

inline std::string hexBytes(const unsigned char* d, size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += hex[d[i] >> 4];
    out += hex[d[i] & 15];
  }
  return out;
}

inline std::string sha256Hex(std::string_view data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // len receives the digest size, 32 bytes for SHA-256, which gives 64 characters.
  EVP_Digest(data.data(), data.size(), d, &len, EVP_sha256(), nullptr);
  return hexBytes(d, len);
}

}  // namespace portal_double
