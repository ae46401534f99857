// The console WebSocket over Boost.Beast, ws and wss. Everything touching the
// stream runs on one io_context; other threads only post to it, since the
// stream is not thread-safe.
#include "portal/console_ws.hpp"

#include <deque>
#include <optional>
#include <type_traits>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "cli/duration.hpp"
#include "cli/go_printf.hpp"
#include "cli/json.hpp"
#include "portal/proxy_env.hpp"
#include "portal/request.hpp"
#include "portal/tls_env.hpp"
#include "portal/transport.hpp"
#include "portal/wire_url.hpp"

namespace morvend {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

struct WsUrl {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string hostHeader;  // as written in the URL
  std::string target;
};

Result<WsUrl> parseWsUrl(std::string_view url) {
  WsUrl u;
  if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else if (url.starts_with("wss://")) {
    url.remove_prefix(6);
    u.tls = true;
  } else {
    return fail(goSprintf("malformed ws or wss URL \"%s\"", url));
  }
  size_t slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  u.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (u.target.starts_with('?')) u.target = "/" + u.target;
  u.hostHeader = std::string(authority);
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    u.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  } else {
    u.port = u.tls ? "443" : "80";
  }
  if (authority.starts_with('[') && authority.ends_with(']'))
    authority = authority.substr(1, authority.size() - 2);
  u.host = std::string(authority);
  if (u.host.empty()) return fail("malformed ws or wss URL: no host");
  return u;
}

// The portal's words when it refused the connection: its JSON "error".
std::optional<std::string> refusalText(const websocket::response_type& res) {
  auto parsed = parseJson(res.body());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* e = detail::findKey(*parsed, "error");
  if (!e || !e->is_string() || e->get<std::string>().empty()) return std::nullopt;
  return e->get<std::string>();
}

// What every step of opening the console shares: one deadline, set on the
// stream before the first step, and the words for running out of it.
struct Opening {
  Duration limit;
  std::string where;  // the portal's host:port, as in the URL

  std::unexpected<Error> failed(beast::error_code ec, std::string_view step) const {
    if (ec == beast::error::timeout) {
      return fail(
          goSprintf("websocket: %s: time limit of %s exceeded", where, formatDuration(limit)));
    }
    return fail(goSprintf("%s: %s", step, ec.message()));
  }
};

// Runs the io_context until the step that `start` begins has ended, and
// gives its error. Steps are asynchronous only so that the stream's
// deadline can cut them short; nothing else runs meanwhile.
template <class Start>
beast::error_code awaitStep(net::io_context& ioc, Start&& start) {
  beast::error_code result;
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  ioc.run();
  ioc.restart();
  return result;
}

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Ws>
class Session : public ConsoleSocket {
 public:
  // A TLS session keeps its own TLS settings alive as long as the stream.
  Session(const Opening& opening, std::unique_ptr<ssl::context> tls = nullptr)
      : ioc_(std::make_unique<net::io_context>()),
        tls_(std::move(tls)),
        ws_(make(*ioc_, tls_.get())),
        grace_(*ioc_),
        closeGrace_(std::min<Duration>(opening.limit, std::chrono::seconds(5))) {
    beast::get_lowest_layer(ws_).expires_after(opening.limit);
  }

  ~Session() override { closeNow(); }

  Ws& ws() { return ws_; }
  net::io_context& ioc() { return *ioc_; }

  // The last step of the opening; the console then has no deadline.
  Status handshake(const Opening& opening, const WsUrl& u, const std::string& token) {
    ws_.set_option(websocket::stream_base::decorator([token](websocket::request_type& req) {
      req.erase(http::field::user_agent);
      req.set(http::field::authorization, bearer(token));
    }));
    websocket::response_type res;
    beast::error_code ec = awaitStep(
        *ioc_, [&](auto done) { ws_.async_handshake(res, u.hostHeader, u.target, done); });
    if (!ec) {
      beast::get_lowest_layer(ws_).expires_never();
      ws_.read_message_max(consoleMessageMax);
      return {};
    }
    // Only a declined upgrade has an answer to show: an empty response reads
    // as 200 OK.
    if (ec != websocket::error::upgrade_declined) return opening.failed(ec, "websocket");
    if (auto text = refusalText(res)) return fail(*text);
    return fail(goSprintf("websocket: bad handshake (%v)",
                          statusText(static_cast<int>(res.result_int()),
                                     std::string_view(res.reason().data(), res.reason().size()))));
  }

  Status run(const std::function<bool(bool, std::string_view)>& onMessage) override {
    onMessage_ = &onMessage;
    readNext();
    ioc_->run();
    onMessage_ = nullptr;
    if (finished_) return {};
    return fail(readError_.message());
  }

  void send(std::string bytes) override {
    net::post(*ioc_, [this, b = std::move(bytes)]() mutable {
      if (closed_ || draining_) return;
      queue_.push_back(std::move(b));
      if (!writing_) writeNext();
    });
  }

  void stop() override {
    net::post(*ioc_, [this] {
      stopping_ = true;
      if (!writing_) endSending();
    });
  }

 private:
  void readNext() {
    ws_.async_read(buffer_, [this](beast::error_code ec, size_t) {
      if (ec) {
        readError_ = ec;
        closeNow();
        return;
      }
      if (draining_) {
        buffer_.consume(buffer_.size());
        readNext();
        return;
      }
      auto data = buffer_.data();
      std::string_view bytes(static_cast<const char*>(data.data()), data.size());
      bool more = (*onMessage_)(ws_.got_binary(), bytes);
      buffer_.consume(buffer_.size());
      if (!more) {
        finished_ = true;
        closeNow();
        return;
      }
      readNext();
    });
  }

  void writeNext() {
    writing_ = true;
    ws_.binary(true);
    ws_.async_write(net::buffer(queue_.front()), [this](beast::error_code ec, size_t) {
      queue_.pop_front();
      if (ec) {
        closeNow();
        return;
      }
      if (!queue_.empty() && !closed_) {
        writeNext();
        return;
      }
      writing_ = false;
      if (stopping_) endSending();
    });
  }

  // Once everything typed is out: our end of the connection only, then what
  // the portal still sends is read and dropped until it closes too. Closing
  // a socket with unread bytes resets the connection, and a reset can lose
  // the last keys on their way to the VM. A portal that keeps the
  // connection open is left after the grace.
  void endSending() {
    if (closed_ || draining_) return;
    draining_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    grace_.expires_after(closeGrace_);
    grace_.async_wait([this](beast::error_code ec) {
      if (!ec) closeNow();
    });
  }

  // At once, without a closing handshake: the pending read fails and run ends.
  void closeNow() {
    if (closed_) return;
    closed_ = true;
    grace_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  static Ws make(net::io_context& ioc, ssl::context* tls) {
    if constexpr (std::is_same_v<Ws, TlsWs>) {
      return Ws(ioc, *tls);
    } else {
      return Ws(ioc);
    }
  }

  std::unique_ptr<net::io_context> ioc_;
  std::unique_ptr<ssl::context> tls_;
  Ws ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  net::steady_timer grace_;
  Duration closeGrace_;
  bool writing_ = false, stopping_ = false, finished_ = false, closed_ = false;
  bool draining_ = false;
  beast::error_code readError_;
  const std::function<bool(bool, std::string_view)>* onMessage_ = nullptr;
};

Status dialTcp(const Opening& opening, net::io_context& ioc, beast::tcp_stream& stream,
               const std::string& host, const std::string& port, std::string_view named) {
  const std::string step = goSprintf("dial tcp %s", named);
  beast::error_code ec;
  tcp::resolver resolver(ioc);
  auto found = resolver.resolve(host, port, ec);
  if (ec) return opening.failed(ec, step);
  ec = awaitStep(ioc, [&](auto done) { stream.async_connect(found, done); });
  if (ec) return opening.failed(ec, step);
  return {};
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Asks the proxy for a tunnel to the portal (HTTP CONNECT, as curl does for
// https and for ws and wss); what follows on the stream is the portal's.
Status tunnel(const Opening& opening, net::io_context& ioc, beast::tcp_stream& stream,
              const ProxyUrl& proxy, const WsUrl& u) {
  std::string target =
      (u.host.find(':') != std::string::npos ? "[" + u.host + "]" : u.host) + ":" + u.port;
  http::request<http::empty_body> req{http::verb::connect, target, 11};
  req.set(http::field::host, target);
  if (!proxy.user.empty()) {
    req.set(http::field::proxy_authorization, "Basic " + base64(proxy.user + ":" + proxy.password));
  }
  std::string where = goSprintf("proxy %s: CONNECT %s", proxy.where(), target);
  beast::error_code ec = awaitStep(ioc, [&](auto done) { http::async_write(stream, req, done); });
  if (ec) return opening.failed(ec, where);
  beast::flat_buffer buf;
  http::response_parser<http::empty_body> res;
  res.skip(true);  // an answer to CONNECT has no body: the tunnel follows the head
  ec = awaitStep(ioc, [&](auto done) { http::async_read(stream, buf, res, done); });
  if (ec) return opening.failed(ec, where);
  int status = static_cast<int>(res.get().result_int());
  if (status / 100 != 2) {
    auto reason = res.get().reason();
    return fail(goSprintf("%s: %s", where,
                          statusText(status, std::string_view(reason.data(), reason.size()))));
  }
  return {};
}

// The TCP connection to the portal: straight, or through the proxy that the
// environment names for the portal's http or https address.
Status connectTcp(const Opening& opening, const Environment& env, net::io_context& ioc,
                  beast::tcp_stream& stream, const WsUrl& u) {
  auto proxyText = proxyFromEnvironment(env, u.tls ? "https" : "http", u.host);
  if (!proxyText) return dialTcp(opening, ioc, stream, u.host, u.port, u.hostHeader);
  auto proxy = parseProxyUrl(*proxyText);
  if (!proxy) return std::unexpected(proxy.error());
  if (proxy->scheme != "http") {
    return fail(goSprintf("proxy %s://%s: the console goes through http:// proxies only",
                          proxy->scheme, proxy->where()));
  }
  if (auto st = dialTcp(opening, ioc, stream, proxy->host, proxy->port, proxy->where()); !st)
    return st;
  return tunnel(opening, ioc, stream, *proxy, u);
}

// Peers are checked against the authorities that curl would trust here: a
// bundle or folder named in the environment, else the system's.
Result<std::unique_ptr<ssl::context>> tlsSettings(const Environment& env) {
  auto tls = std::make_unique<ssl::context>(ssl::context::tls_client);
  CaSources ca = caFromEnvironment(env);
  beast::error_code ec;
  if (ca.file.empty() && ca.dir.empty()) {
    tls->set_default_verify_paths(ec);
  } else {
    if (!ca.file.empty()) tls->load_verify_file(ca.file, ec);
    if (ec)
      return fail(goSprintf("tls: certificate authorities from %s: %s", ca.file, ec.message()));
    // As with libcurl, a bundle of one's own keeps the system's folder.
    tls->add_verify_path(ca.dir.empty() ? X509_get_default_cert_dir() : ca.dir, ec);
  }
  if (ec) return fail(goSprintf("tls: certificate authorities: %s", ec.message()));
  tls->set_verify_mode(ssl::verify_peer);
  return tls;
}

}  // namespace

Result<std::unique_ptr<ConsoleSocket>> ConsoleSocket::dial(const Environment& env,
                                                           const std::string& url,
                                                           const std::string& token,
                                                           Duration limit) {
  auto wire = wireUrl(url);
  if (!wire) return std::unexpected(wire.error());
  auto u = parseWsUrl(*wire);
  if (!u) return std::unexpected(u.error());
  const Opening opening{limit, u->hostHeader};
  try {
    if (!u->tls) {
      auto s = std::make_unique<Session<PlainWs>>(opening);
      if (auto st = connectTcp(opening, env, s->ioc(), beast::get_lowest_layer(s->ws()), *u); !st)
        return std::unexpected(st.error());
      if (auto st = s->handshake(opening, *u, token); !st) return std::unexpected(st.error());
      return s;
    }
    auto tls = tlsSettings(env);
    if (!tls) return std::unexpected(tls.error());
    auto s = std::make_unique<Session<TlsWs>>(opening, std::move(*tls));
    auto& layer = s->ws().next_layer();
    if (auto st = connectTcp(opening, env, s->ioc(), beast::get_lowest_layer(s->ws()), *u); !st)
      return std::unexpected(st.error());
    if (!SSL_set_tlsext_host_name(layer.native_handle(), u->host.c_str())) {
      return fail(goSprintf("tls: cannot name the server %s", u->host));
    }
    layer.set_verify_callback(ssl::host_name_verification(u->host));
    beast::error_code ec = awaitStep(
        s->ioc(), [&](auto done) { layer.async_handshake(ssl::stream_base::client, done); });
    if (ec) return opening.failed(ec, "tls");
    if (auto st = s->handshake(opening, *u, token); !st) return std::unexpected(st.error());
    return s;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

}  // namespace morvend
