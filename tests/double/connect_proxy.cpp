/*
 * A tunnelling-only HTTP proxy for tests, listening on a loopback port the system picks. The
 * constructor starts an accept thread that gives each client its own session thread. A session
 * reads one request head and records it in asked under mu. It then answers with the refused
 * status, 405 for anything but CONNECT, or 502 when the upstream cannot be reached, or else relays
 * bytes both ways. Every socket is kept in open so the destructor can shut them all, ending the
 * relays before the threads are joined.
 */
#include "double/connect_proxy.hpp"

#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace portal_double {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct ConnectProxy::Impl {
  net::io_context ioc;
  tcp::acceptor acceptor{ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)};
  std::thread acceptThread;
  mutable std::mutex mu;
  // Set by the destructor; serve checks it under mu after each accept, so the wake-up connection
  // is dropped and no socket joins open after the shutdown sweep.
  bool stopping = false;
  int refuse = 0;
  std::vector<ProxyAsked> asked;
  std::vector<std::shared_ptr<tcp::socket>> open;  // every socket, to end relays at the close
  std::vector<std::thread> sessions;

  std::shared_ptr<tcp::socket> track(std::shared_ptr<tcp::socket> s) {
    std::lock_guard lock(mu);
    open.push_back(s);
    return s;
  }

  void serve() {
    for (;;) {
      auto client = std::make_shared<tcp::socket>(ioc);
      beast::error_code ec;
      acceptor.accept(*client, ec);
      std::lock_guard lock(mu);
      if (ec || stopping) return;
      open.push_back(client);
      sessions.emplace_back([this, client] { session(*client); });
    }
  }

  static void answer(tcp::socket& client, int status) {
    beast::error_code ec;
    http::response<http::empty_body> res{static_cast<http::status>(status), 11};
    res.set(http::field::connection, "close");
    res.content_length(0);
    http::write(client, res, ec);
    client.shutdown(tcp::socket::shutdown_both, ec);
  }

  // Copies bytes one way until either side ends, then ends both.
  static void relay(tcp::socket& from, tcp::socket& to) {
    char buf[16384];
    beast::error_code ec;
    for (;;) {
      size_t n = from.read_some(net::buffer(buf), ec);
      if (ec) break;
      net::write(to, net::buffer(buf, n), ec);
      if (ec) break;
    }
    // Shutting both sockets also breaks the read in the opposite relay, so both directions end
    // together.
    from.shutdown(tcp::socket::shutdown_both, ec);
    to.shutdown(tcp::socket::shutdown_both, ec);
  }

  void session(tcp::socket& client) {
    beast::error_code ec;
    beast::flat_buffer buf;
    http::request_parser<http::empty_body> parser;
    http::read(client, buf, parser, ec);
    if (ec) return;
    const auto& req = parser.get();
    int refuseWith;
    {
      std::lock_guard lock(mu);
      asked.push_back({std::string(req.method_string()), std::string(req.target()),
                       std::string(req[http::field::proxy_authorization])});
      refuseWith = refuse;
    }
    if (refuseWith) return answer(client, refuseWith);
    if (req.method() != http::verb::connect) return answer(client, 405);
    std::string target(req.target());
    // Split at the last colon so a bracketed IPv6 target like [::1]:8443 gives host ::1 and port
    // 8443 once the brackets are stripped.
    auto colon = target.rfind(':');
    std::string host = target.substr(0, colon), port = target.substr(colon + 1);
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    // Tracked before connecting so the destructor can shut it even while the connect or the relays
    // are still in progress.
    auto upstream = track(std::make_shared<tcp::socket>(ioc));
    tcp::resolver resolver(ioc);
    auto found = resolver.resolve(host, port, ec);
    if (!ec) net::connect(*upstream, found, ec);
    if (ec) return answer(client, 502);
    std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    net::write(client, net::buffer(ok), ec);
    // Bytes the client sent after the request head may already sit in buf; they go upstream first
    // so the tunnel loses none of them.
    if (buf.size() > 0) net::write(*upstream, buf.data(), ec);
    std::thread back([&] { relay(*upstream, client); });
    relay(client, *upstream);
    back.join();
  }
};

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {
  impl_->acceptThread = std::thread([this] { impl_->serve(); });
}

ConnectProxy::~ConnectProxy() {
  beast::error_code ec;
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    for (auto& s : impl_->open) s->shutdown(tcp::socket::shutdown_both, ec);
  }
  {
    // A throwaway connection unblocks the blocking accept so serve can see stopping and return.
    net::io_context c;
    tcp::socket wake(c);
    wake.connect(impl_->acceptor.local_endpoint(), ec);
  }
  impl_->acceptThread.join();
  // Joined only after the accept thread has ended, so sessions can no longer grow while it is
  // walked.
  for (auto& t : impl_->sessions) t.join();
  impl_->acceptor.close(ec);
}

std::string ConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

void ConnectProxy::refuseWith(int status) {
  std::lock_guard lock(impl_->mu);
  impl_->refuse = status;
}

std::vector<ProxyAsked> ConnectProxy::asked() const {
  std::lock_guard lock(impl_->mu);
  return impl_->asked;
}

}  // namespace portal_double
