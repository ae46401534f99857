#pragma once
// A certificate authority of the test's own, made with the openssl tool when
// the test starts (no key is ever kept in the source tree), and a server
// certificate it signed for 127.0.0.1 and localhost.
#include <filesystem>
#include <string>

namespace portal_double {

struct TestCa {
  std::filesystem::path caCert;      // PEM: what a client trusts
  std::filesystem::path serverCert;  // PEM: signed by the CA
  std::filesystem::path serverKey;   // PEM
  std::filesystem::path caDir;       // a hashed folder holding the CA (for SSL_CERT_DIR)
};

// Writes the files into dir (which must exist); throws when openssl fails.
TestCa makeTestCa(const std::filesystem::path& dir);

}  // namespace portal_double
