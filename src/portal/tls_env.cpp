#include "portal/tls_env.hpp"

#include <cstdlib>

namespace morvend {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

CaSources caFromEnvironment() {
  if (auto bundle = env("CURL_CA_BUNDLE"); !bundle.empty()) return {bundle, ""};
  return {env("SSL_CERT_FILE"), env("SSL_CERT_DIR")};
}

}  // namespace morvend
