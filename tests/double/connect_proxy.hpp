#pragma once
// A small HTTP proxy on 127.0.0.1 that only tunnels (CONNECT), as a company
// proxy does for https and WebSocket traffic. Tests point http_proxy or
// https_proxy at it and read back what it was asked for.
#include <memory>
#include <string>
#include <vector>

namespace portal_double {

struct ProxyAsked {
  std::string method;         // CONNECT, or whatever else came
  std::string target;         // host:port
  std::string authorization;  // the Proxy-Authorization header, empty when none
};

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  std::string url() const;      // http://127.0.0.1:PORT
  void refuseWith(int status);  // answer every request with this status
  std::vector<ProxyAsked> asked() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace portal_double
