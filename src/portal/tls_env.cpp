/*
 * Chooses the CA file and folder a connection trusts from the environment, the way curl does.
 */
#include "portal/tls_env.hpp"

namespace morvend {

CaSources caFromEnvironment(const Environment& env) {
  if (auto bundle = env.get("CURL_CA_BUNDLE"); !bundle.empty()) return {bundle, ""};
  return {env.get("SSL_CERT_FILE"), env.get("SSL_CERT_DIR")};
}

}  // namespace morvend
