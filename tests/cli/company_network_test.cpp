// Behind a company network: a proxy that only tunnels, and TLS inspection by
// a certificate authority of the company's own. Every connection of the
// program (portal calls, the runner API, the console) must take the way out
// that the environment names and trust the CA that curl would trust.
#include <gtest/gtest.h>

#include "double/connect_proxy.hpp"
#include "double/test_ca.hpp"
#include "double/ws_console.hpp"
#include "harness/run.hpp"
#include "portal/proxy_env.hpp"

using namespace morvend_test;
using portal_double::ConnectProxy;
using portal_double::Json;
using portal_double::WsConsoleDouble;
using portal_double::WsScript;

namespace {

std::string hostPort(const std::string& url) {
  return url.substr(url.find("://") + 3);
}

// no_proxy as libcurl reads it.
TEST(NoProxy, NamesSuffixesAddressesAndStar) {
  const struct {
    const char* list;
    const char* host;
    bool named;
  } cases[] = {
      {"example.com", "example.com", true},
      {"example.com", "EXAMPLE.com.", true},
      {"example.com", "portal.example.com", true},
      {".example.com", "portal.example.com", true},
      {".example.com", "example.com", true},
      {"example.com", "notexample.com", false},
      {"portal.example.com", "example.com", false},
      {"a.org, ,b.org  example.com", "example.com", true},
      {"*", "anything", true},
      {"*.example.com", "portal.example.com", false},  // no wildcards but the lone star
      {"10.0.0.0/8", "10.1.2.3", true},
      {"10.0.0.0/8", "11.1.2.3", false},
      {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},
      {"fd00::/8", "fd12::1", true},
      {"fd00::/8", "[fd12::1]", true},
      {"fd00::/8", "fe12::1", false},
      {"127.0.0.1", "localhost", false},
      {"", "example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(morvend::noProxyNames(c.list, c.host), c.named) << c.list << " / " << c.host;
  }
}

TEST(ProxyUrl, SchemeCredentialsAndPortsAsCurlReadsThem) {
  auto a = morvend::parseProxyUrl("http://ana:s%3Acret@proxy.corp:3128/");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme, "http");
  EXPECT_EQ(a->user, "ana");
  EXPECT_EQ(a->password, "s:cret");
  EXPECT_EQ(a->where(), "proxy.corp:3128");
  auto b = morvend::parseProxyUrl("proxy.corp");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->scheme, "http");
  EXPECT_EQ(b->where(), "proxy.corp:1080");
  auto c = morvend::parseProxyUrl("HTTPS://[fd00::1]");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->scheme, "https");
  EXPECT_EQ(c->where(), "[fd00::1]:443");
  EXPECT_FALSE(morvend::parseProxyUrl("http://:8080"));
}

class ConsoleProxyTest : public ::testing::Test {
 protected:
  ConsoleProxyTest() { tmp.write("token", "tok-123\n"); }

  RunResult console(const std::map<std::string, std::string>& extra) {
    ws.script(WsScript{.frames = {{true, "hello"}}, .closeAfter = true});
    std::map<std::string, std::string> env = {{"MORVEND_URL", ws.url()},
                                              {"MORVEND_TOKEN_FILE", (tmp / "token").string()}};
    for (const auto& [k, v] : extra) env[k] = v;
    return runMorvend({"runs", "console", "40", "vm0"}, {.env = env});
  }

  WsConsoleDouble ws;
  ConnectProxy proxy;
  TempDir tmp;
};

TEST_F(ConsoleProxyTest, TheConsoleTakesTheProxyThatPortalCallsTake) {
  const std::string p = proxy.url(), portal = hostPort(ws.url());
  const struct {
    std::map<std::string, std::string> env;
    bool tunnelled;
  } cases[] = {
      {{{"http_proxy", p}}, true},
      {{{"all_proxy", p}}, true},
      {{{"ALL_PROXY", hostPort(p)}}, true},  // no scheme: an HTTP proxy
      {{{"https_proxy", p}}, false},         // that one is for https portals
      {{{"HTTP_PROXY", p}}, false},          // never read, as curl never does
      {{{"http_proxy", p}, {"no_proxy", "example.com, 127.0.0.1"}}, false},
      {{{"http_proxy", p}, {"NO_PROXY", "127.0.0.0/8"}}, false},
      {{{"http_proxy", p}, {"no_proxy", "*"}}, false},
      {{{"http_proxy", ""}, {"all_proxy", p}}, false},  // set but empty: no proxy
  };
  size_t before = 0;
  for (const auto& c : cases) {
    auto r = console(c.env);
    std::string label = c.env.begin()->first + "=" + c.env.begin()->second;
    EXPECT_EQ(r.code, 0) << label << ": " << r.err;
    // Standard input ends at once, so the console may close before the
    // portal's first bytes: what counts is the handshake that got through.
    EXPECT_EQ(ws.seen().header("Authorization"), "Bearer tok-123") << label;
    auto asked = proxy.asked();
    EXPECT_EQ(asked.size() - before, c.tunnelled ? 1u : 0u) << label;
    if (c.tunnelled && asked.size() > before) {
      EXPECT_EQ(asked.back().method, "CONNECT") << label;
      EXPECT_EQ(asked.back().target, portal) << label;
      EXPECT_EQ(asked.back().authorization, "") << label;
    }
    before = asked.size();
  }
}

TEST_F(ConsoleProxyTest, CredentialsInTheProxyAddressAndARefusal) {
  std::string withUser = "http://ana:s%3Acret@" + hostPort(proxy.url());
  auto r = console({{"http_proxy", withUser}});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(proxy.asked().size(), 1u);
  EXPECT_EQ(proxy.asked()[0].authorization, "Basic YW5hOnM6Y3JldA==");  // ana:s:cret

  proxy.refuseWith(407);
  auto refused = console({{"http_proxy", withUser}});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "morvend runs: proxy " + hostPort(proxy.url()) + ": CONNECT " +
                             hostPort(ws.url()) + ": 407 Proxy Authentication Required\n");
  EXPECT_EQ(refused.err.find("cret"), std::string::npos) << "the password is never shown";

  auto socks = console({{"http_proxy", "socks5://127.0.0.1:9"}});
  EXPECT_EQ(socks.code, 1);
  EXPECT_EQ(
      socks.err,
      "morvend runs: proxy socks5://127.0.0.1:9: the console goes through http:// proxies only\n");
}

// One CA for the whole suite: openssl makes it when the suite starts.
class PrivateCaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir();
    ca = new portal_double::TestCa(portal_double::makeTestCa(dir->path()));
  }
  static void TearDownTestSuite() {
    delete ca;
    delete dir;
  }

  PrivateCaTest() { tmp.write("token", "tok-123\n"); }

  RunResult run(const std::vector<std::string>& args, const std::string& url,
                const std::map<std::string, std::string>& extra, const std::string& cwd = "") {
    std::map<std::string, std::string> env = {{"MORVEND_URL", url},
                                              {"MORVEND_API", url},
                                              {"MORVEND_TOKEN", "run-token"},
                                              {"SCENARIO", "boot"},
                                              {"MORVEND_TOKEN_FILE", (tmp / "token").string()}};
    for (const auto& [k, v] : extra) env[k] = v;
    return runMorvend(args, {.env = env, .cwd = cwd});
  }

  static inline TempDir* dir = nullptr;
  static inline portal_double::TestCa* ca = nullptr;
  TempDir tmp;
};

TEST_F(PrivateCaTest, PortalAndRunnerApiTrustTheCaThatCurlWouldTrust) {
  portal_double::PortalDouble portal({ca->serverCert.string(), ca->serverKey.string()});
  ASSERT_TRUE(portal.url().starts_with("https://"));
  portal.on("GET", "/api/runs", portal_double::json(Json{{"runs", Json::array()}}));
  portal.on("GET", "/run/env?scenario=boot", portal_double::text("{\"commit\":\"abc\"}"));
  const std::string file = ca->caCert.string(), folder = ca->caDir.string();
  const struct {
    std::map<std::string, std::string> env;
    bool trusted;
  } cases[] = {
      {{}, false},
      {{{"SSL_CERT_FILE", file}}, true},
      {{{"CURL_CA_BUNDLE", file}}, true},
      {{{"SSL_CERT_DIR", folder}}, true},
      {{{"SSL_CERT_FILE", ""}}, false},
      // CURL_CA_BUNDLE wins: the others are not read when it is set.
      {{{"CURL_CA_BUNDLE", "/etc/ssl/certs/ca-certificates.crt"}, {"SSL_CERT_FILE", file}}, false},
  };
  for (const auto& c : cases) {
    std::string label = c.env.empty() ? "(none)" : c.env.begin()->first;
    for (const auto& args :
         {std::vector<std::string>{"runs", "list"}, std::vector<std::string>{"env"}}) {
      auto r = run(args, portal.url(), c.env);
      EXPECT_EQ(r.code, c.trusted ? 0 : 1) << label << " " << args[0] << ": " << r.err;
      if (!c.trusted) {
        EXPECT_NE(r.err.find("certificate"), std::string::npos) << label << ": " << r.err;
      }
    }
  }
}

// Every kind of request connects alike: portal calls, runner requests and
// the runner's streams (the cache, release files, the serial log) trust the
// same CA and take the same proxy.
TEST_F(PrivateCaTest, EveryRequestKindTrustsTheCaAndTakesTheProxy) {
  portal_double::PortalDouble portal({ca->serverCert.string(), ca->serverKey.string()});
  portal.on("GET", "/api/runs", portal_double::json(Json{{"runs", Json::array()}}));
  portal.on("GET", "/run/env?scenario=boot", portal_double::text("{}"));
  portal.receiveUploads("/run/cache/");
  portal.serveFile("/run/release/v1/f.bin", {.content = "bundle"});
  portal.on("GET", "/run/vm/box/serial?scenario=boot&since=0", portal_double::text("log"));
  tmp.write("d/a", "a");
  ConnectProxy proxy;
  const std::string file = ca->caCert.string(), folder = ca->caDir.string();
  const std::string p = proxy.url();
  const struct {
    std::vector<std::string> args;
    int code;
  } commands[] = {
      {{"runs", "list"}, 0},
      {{"env"}, 0},
      {{"cache", "save", "k", "d"}, 0},
      {{"cache", "restore", "missing", "out"}, 3},  // answered 404: no such entry
      {{"release-asset", "v1", "f.bin", "-o", "f.bin"}, 0},
      {{"vm", "box", "serial"}, 0},
  };
  const struct {
    std::map<std::string, std::string> env;
    bool trusted, tunnelled;
  } cases[] = {
      {{}, false, false},
      {{{"SSL_CERT_FILE", file}}, true, false},
      {{{"CURL_CA_BUNDLE", file}}, true, false},
      {{{"SSL_CERT_DIR", folder}}, true, false},
      {{{"https_proxy", p}, {"SSL_CERT_FILE", file}}, true, true},
      {{{"HTTPS_PROXY", p}, {"SSL_CERT_DIR", folder}}, true, true},
      {{{"https_proxy", p}, {"no_proxy", "127.0.0.1"}, {"SSL_CERT_FILE", file}}, true, false},
      {{{"https_proxy", p}}, false, true},
  };
  size_t before = 0;
  for (const auto& c : cases) {
    std::string label;
    for (const auto& [k, v] : c.env) label += k + " ";
    for (const auto& cmd : commands) {
      std::string shown;
      for (const auto& a : cmd.args) shown += a + " ";
      SCOPED_TRACE(label + "/ " + shown);
      auto r = run(cmd.args, portal.url(), c.env, tmp.path().string());
      EXPECT_EQ(r.code, c.trusted ? cmd.code : 1) << r.err;
      if (!c.trusted) {
        EXPECT_NE(r.err.find("certificate"), std::string::npos) << r.err;
      }
      auto asked = proxy.asked();
      EXPECT_EQ(asked.size() - before, c.tunnelled ? 1u : 0u);
      if (c.tunnelled && asked.size() > before) {
        EXPECT_EQ(asked.back().target, hostPort(portal.url()));
      }
      before = asked.size();
    }
  }
}

TEST_F(PrivateCaTest, TheWssConsoleThroughTheProxyTrustsTheCaToo) {
  WsConsoleDouble ws({ca->serverCert.string(), ca->serverKey.string()});
  ASSERT_TRUE(ws.url().starts_with("https://"));
  ConnectProxy proxy;
  const struct {
    std::map<std::string, std::string> env;
    bool trusted;
  } cases[] = {
      {{{"https_proxy", proxy.url()}}, false},
      {{{"https_proxy", proxy.url()}, {"SSL_CERT_FILE", ca->caCert.string()}}, true},
      {{{"HTTPS_PROXY", proxy.url()}, {"CURL_CA_BUNDLE", ca->caCert.string()}}, true},
      {{{"https_proxy", proxy.url()}, {"SSL_CERT_DIR", ca->caDir.string()}}, true},
  };
  size_t before = 0;
  for (const auto& c : cases) {
    std::string label = c.env.rbegin()->first;
    ws.script(WsScript{.frames = {{true, "hello"}}, .closeAfter = true});
    auto r = run({"runs", "console", "40", "vm0"}, ws.url(), c.env);
    EXPECT_EQ(r.code, c.trusted ? 0 : 1) << label << ": " << r.err;
    if (c.trusted) {
      EXPECT_EQ(ws.seen().header("Authorization"), "Bearer tok-123") << label;
    } else {
      EXPECT_NE(r.err.find("certificate verify failed"), std::string::npos) << r.err;
    }
    auto asked = proxy.asked();
    ASSERT_EQ(asked.size(), before + 1) << label;
    EXPECT_EQ(asked.back().target, hostPort(ws.url()));
    before = asked.size();
  }
}

}  // namespace
