#pragma once
// The serial console's WebSocket connection, kept behind a plain interface so
// that only one translation unit pays for Boost.Beast.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"

namespace morvend {

// ws:// for an http base, wss:// otherwise, then the console's path.
std::string consoleUrl(std::string_view base, std::string_view id, std::string_view vm);

class ConsoleSocket {
 public:
  // Connects with the bearer token (no other header of ours, no
  // subprotocol). A refusal whose body is the portal's JSON error gives that
  // error's text. Connecting (through a proxy, TLS) and the handshake
  // together take at most `limit`, else "websocket: host:port: time limit
  // of 1m0s exceeded".
  static Result<std::unique_ptr<ConsoleSocket>> dial(const Environment& env, const std::string& url,
                                                     const std::string& token, Duration limit);
  virtual ~ConsoleSocket() = default;

  // Receives messages until reading fails or onMessage returns false; runs
  // on the calling thread. Ok when onMessage ended it, else the read error.
  virtual Status run(const std::function<bool(bool binary, std::string_view data)>& onMessage) = 0;
  // From any thread: one binary message, sent in order.
  virtual void send(std::string bytes) = 0;
  // From any thread: ends run() once the messages handed to send are out
  // and the portal has read them (or a few seconds at most after that).
  virtual void stop() = 0;
};

// Largest message accepted from the portal; a larger one ends the console.
constexpr size_t consoleMessageMax = 1 << 20;

}  // namespace morvend
