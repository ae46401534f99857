#include "double/test_ca.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace portal_double {

namespace {

void openssl(const std::string& args) {
  // Output is discarded; a nonzero exit status throws with the whole command line.
  std::string cmd = "openssl " + args + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("failed: " + cmd);
}

}  // namespace

TestCa makeTestCa(const std::filesystem::path& dir) {
  TestCa ca{dir / "ca.pem", dir / "server.pem", dir / "server.key", dir / "ca.d"};
  std::string d = dir.string();
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  openssl("req -x509" + ec + " -keyout " + d + "/ca.key -out " + ca.caCert.string() +
          " -days 2 -subj /CN=morvend-test-ca");
  openssl("req" + ec + " -keyout " + ca.serverKey.string() + " -out " + d +
          "/server.csr -subj /CN=127.0.0.1");
  std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  openssl("x509 -req -in " + d + "/server.csr -CA " + ca.caCert.string() + " -CAkey " + d +
          "/ca.key -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " +
          ca.serverCert.string());
  std::filesystem::create_directories(ca.caDir);
  // copy_file with default options fails when the target already exists, so dir should be fresh.
  std::filesystem::copy_file(ca.caCert, ca.caDir / "ca.pem");
  // rehash adds the hash-named links by which a directory given as SSL_CERT_DIR is searched.
  openssl("rehash " + ca.caDir.string());
  std::filesystem::remove(dir / "ca.key");
  return ca;
}

}  // namespace portal_double
