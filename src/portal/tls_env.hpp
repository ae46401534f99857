#pragma once
// Where a TLS connection finds the certificate authorities it trusts. Users
// behind a company's TLS inspection point the curl tool at their CA through
// the environment; every connection of ours reads the same variables the
// same way, so what works for curl works here.
#include <string>

#include "cli/context.hpp"

namespace morvend {

struct CaSources {
  std::string file;  // a PEM bundle; empty: the system's
  std::string dir;   // a hashed certificate folder; empty: the system's
};

// CURL_CA_BUNDLE when set (and then nothing else); otherwise SSL_CERT_FILE
// and SSL_CERT_DIR. A variable set to the empty text counts as unset.
CaSources caFromEnvironment(const Environment& env);

}  // namespace morvend
