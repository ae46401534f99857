#pragma once
// A server that takes every connection and never says a word, not even a
// TLS hello: the peer that makes a client wait for its time limit. It reads
// and drops what it is sent and keeps each connection open until the client
// goes or the server is destroyed.
#include <string>
#include <thread>
#include <vector>

namespace portal_double {

class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url() const;     // http://127.0.0.1:PORT
  std::string tlsUrl() const;  // https://127.0.0.1:PORT, the same server

 private:
  void serve();

  int listen_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // the destructor's word to the serving thread
  std::thread thread_;
};

}  // namespace portal_double
