#pragma once
// The portal's serial console endpoint: a WebSocket server on 127.0.0.1 at a
// random port (cpp-httplib has no WebSocket side). Tests point MORVEND_URL
// at it, script what it sends and read back what it received.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "double/portal_double.hpp"

namespace portal_double {

struct WsFrame {
  bool binary = true;
  std::string data;
  std::chrono::milliseconds before{0};  // pause before sending it
};

struct WsScript {
  int refuseStatus = 0;    // answer the upgrade with this status instead
  std::string refuseBody;  // and this body
  std::vector<WsFrame> frames;
  bool closeAfter = false;  // send a close frame after the frames
};

struct WsSeen {
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> received;  // binary messages, in order
  bool connected = false;
  bool ended = false;       // the connection is over
  bool closeFrame = false;  // the client said goodbye with a close frame

  std::string header(const std::string& name) const;  // any case; empty when absent
};

class WsConsoleDouble {
 public:
  WsConsoleDouble();
  explicit WsConsoleDouble(const TlsFiles& tls);  // wss with that certificate
  ~WsConsoleDouble();
  WsConsoleDouble(const WsConsoleDouble&) = delete;
  WsConsoleDouble& operator=(const WsConsoleDouble&) = delete;

  std::string url() const;  // http://127.0.0.1:PORT (https:// with TLS)
  void script(WsScript s);  // for the next connection
  WsSeen seen() const;
  // Waits until the test's condition holds on what was seen, or the time is up.
  bool waitFor(bool (*cond)(const WsSeen&), std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace portal_double
