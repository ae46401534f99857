#include "double/ws_console.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace portal_double {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// First header in any case; empty when absent.
std::string WsSeen::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (beast::iequals(k, name)) return v;
  }
  return "";
}

struct WsConsoleDouble::Impl {
  net::io_context ioc;
  tcp::acceptor acceptor{ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)};
  std::thread thread;
  mutable std::mutex mu;
  mutable std::condition_variable changed;
  WsScript next;
  WsSeen seen;
  bool stopping = false;
  // The socket being served, kept so the destructor can shut it down and break a blocked read.
  std::shared_ptr<tcp::socket> current;
  std::unique_ptr<ssl::context> tls;  // set: the console speaks wss

  // Notifies after releasing the lock, so a woken waitFor can take mu at once.
  void note(const std::function<void(WsSeen&)>& f) {
    {
      std::lock_guard lock(mu);
      f(seen);
    }
    changed.notify_all();
  }

  void serve() {
    for (;;) {
      auto sock = std::make_shared<tcp::socket>(ioc);
      beast::error_code ec;
      acceptor.accept(*sock, ec);
      if (ec) return;
      WsScript s;
      {
        std::lock_guard lock(mu);
        // The destructor's wake-up connection is accepted and dropped here, since stopping is
        // already set.
        if (stopping) return;
        // The script is copied at accept time, so calling script() during a session affects only
        // the next connection.
        s = next;
        current = sock;
        // seen is reset for each connection, so it describes only the latest one.
        seen = WsSeen{};
      }
      if (tls) {
        // The TLS stream wraps a reference to the socket, so shutting the socket from the
        // destructor also ends a TLS session.
        ssl::stream<tcp::socket&> secure(*sock, *tls);
        secure.handshake(ssl::stream_base::server, ec);
        if (!ec) session(secure, *sock, s);
      } else {
        session(*sock, *sock, s);
      }
      std::lock_guard lock(mu);
      current.reset();
    }
  }

  template <class Stream>
  void session(Stream& stream, tcp::socket& sock, const WsScript& s) {
    beast::error_code ec;
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    http::read(stream, buf, req, ec);
    if (ec) return;
    note([&](WsSeen& w) {
      w.target = std::string(req.target());
      for (const auto& f : req)
        w.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    });
    // A refusal answers the upgrade with a plain HTTP response and never accepts the WebSocket.
    if (s.refuseStatus) {
      http::response<http::string_body> res{static_cast<http::status>(s.refuseStatus),
                                            req.version()};
      res.set(http::field::content_type, "application/json");
      res.body() = s.refuseBody;
      res.prepare_payload();
      http::write(stream, res, ec);
      sock.shutdown(tcp::socket::shutdown_both, ec);
      note([](WsSeen& w) { w.ended = true; });
      return;
    }
    websocket::stream<Stream&> ws(stream);
    ws.accept(req, ec);
    if (ec) return;
    note([](WsSeen& w) { w.connected = true; });
    // Frames go out in order, each after its own delay and with its own text or binary type; a
    // failed write stops the sending.
    for (const auto& f : s.frames) {
      if (f.before.count() > 0) std::this_thread::sleep_for(f.before);
      ws.binary(f.binary);
      ws.write(net::buffer(f.data), ec);
      if (ec) break;
    }
    // Closing only starts the close handshake; the read loop below still runs and ends when the
    // peer's close arrives.
    if (!ec && s.closeAfter) ws.close(websocket::close_code::normal, ec);
    for (;;) {
      beast::flat_buffer in;
      ws.read(in, ec);
      if (ec) {
        note([&](WsSeen& w) {
          w.ended = true;
          // closeFrame is true only when the peer ended with a WebSocket close, not when the
          // socket just dropped.
          w.closeFrame = ec == websocket::error::closed;
        });
        return;
      }
      note([&](WsSeen& w) { w.received.push_back(beast::buffers_to_string(in.data())); });
    }
  }
};

WsConsoleDouble::WsConsoleDouble() : WsConsoleDouble(TlsFiles{}) {}

WsConsoleDouble::WsConsoleDouble(const TlsFiles& tls) : impl_(std::make_unique<Impl>()) {
  // An empty certFile leaves tls unset, so the console speaks plain ws.
  if (!tls.certFile.empty()) {
    impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl_->tls->use_certificate_chain_file(tls.certFile);
    impl_->tls->use_private_key_file(tls.keyFile, ssl::context::pem);
  }
  impl_->thread = std::thread([this] { impl_->serve(); });
}

// stopping is set and the current socket shut under mu, so serve cannot install a new current in
// between.
WsConsoleDouble::~WsConsoleDouble() {
  beast::error_code ec;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    if (impl_->current) impl_->current->shutdown(tcp::socket::shutdown_both, ec);
  }
  // A blocking accept wakes only for a connection: make one.
  {
    net::io_context c;
    tcp::socket wake(c);
    wake.connect(impl_->acceptor.local_endpoint(), ec);
  }
  impl_->thread.join();
  // Closed only after the join, since the wake-up connection needs the acceptor open.
  impl_->acceptor.close(ec);
}

std::string WsConsoleDouble::url() const {
  return (impl_->tls ? "https" : "http") + std::string("://127.0.0.1:") +
         std::to_string(impl_->acceptor.local_endpoint().port());
}

void WsConsoleDouble::script(WsScript s) {
  std::lock_guard lock(impl_->mu);
  impl_->next = std::move(s);
}

WsSeen WsConsoleDouble::seen() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}

// Checks cond on the current record first, then after each note; false means limit passed without
// cond holding. cond is a plain function pointer, so it cannot capture.
bool WsConsoleDouble::waitFor(bool (*cond)(const WsSeen&), std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->changed.wait_for(lock, limit, [&] { return cond(impl_->seen); });
}

}  // namespace portal_double
