/*
 * Drives `morvend orgs connection` against a fake portal. Each run reads the organization's
 * connection with a GET. When it is given key=value words or secret files, it sends one PUT whose
 * body starts from the current values with the words laid over them. The tests pin the printed
 * summary and the PUT body, whose keys are sorted and whose absent values go as null. They also
 * pin how secret files are read and kept out of the output, and the exit codes: 2 for bad words, 1
 * for file or portal failures.
 */
#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

class ConnectionTest : public PortalTest {
 protected:
  const std::string path = "/api/orgs/acme/connection";
};

// An empty kind counts as nothing set, and with no words the command stops after its GET.
TEST_F(ConnectionTest, NothingSetShowsTheCallback) {
  portal.on("GET", path,
            portal_double::json({{"callback_url", "https://p/cb/acme"}, {"kind", ""}}));
  auto r = run({"orgs", "connection", "acme"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "acme: no GitHub or Gitea set\ncallback URL for its OAuth app: https://p/cb/acme\n");
  EXPECT_EQ(portal.requests().size(), 1u);
}

// Only url is given and the portal has no kind, so github is sent, with client_id and api_url as
// null. The callback line comes from the GET, since the PUT's answer has none, and the empty
// client id prints as -.
TEST_F(ConnectionTest, OneWordOnANewConnectionSendsGithub) {
  portal.on("GET", path, portal_double::json({{"callback_url", "https://p/cb/acme"}}));
  portal.on("PUT", path,
            portal_double::json({{"kind", "github"},
                                 {"url", "https://github.com"},
                                 {"client_id", ""},
                                 {"login_ready", false},
                                 {"has_client_secret", false}}));
  auto r = run({"orgs", "connection", "acme", "url=https://github.com"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(portal.requests("PUT", path).at(0).body,
            R"({"api_url":null,"client_id":null,"kind":"github","url":"https://github.com"})");
  EXPECT_EQ(r.out,
            "acme: github at https://github.com\n"
            "login: client id -, secret not set, ready false\n"
            "callback URL: https://p/cb/acme\n"
            "token: not set\n");
}

TEST_F(ConnectionTest, SecretsComeFromFilesAreSentOnceAndNeverPrinted) {
  Json current = {
      {"kind", "gitea"},    {"url", "https://git.acme"}, {"api_url", "https://git.acme/api"},
      {"client_id", "cid"}, {"from_config", true},       {"login_ready", true},
      {"has_token", false}, {"has_client_secret", true}, {"callback_url", "https://p/cb"}};
  portal.on("GET", path, portal_double::json(current));
  // A portal that echoes the write-only keys back must not get them printed.
  portal.on("PUT", path,
            portal_double::json(
                {{"has_token", true}, {"token", "tok-SECRET"}, {"client_secret", "cs-SECRET"}}));
  // The token file's surrounding spaces, CR and blank line are trimmed before sending; the secret
  // file loses its newline.
  auto tokenFile = tmp.write("t", "  tok-SECRET\r\n\n");
  auto secretFile = tmp.write("s", "cs-SECRET\n");
  auto r = run({"orgs", "connection", "acme", "--token-file", tokenFile.string(),
                "--client-secret-file", secretFile.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  auto puts = portal.requests("PUT", path);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(
      puts[0].body,
      R"({"api_url":"https://git.acme/api","client_id":"cid","client_secret":"cs-SECRET","kind":"gitea",)"
      R"("token":"tok-SECRET","url":"https://git.acme"})");
  // Values the PUT's answer lacks are taken from the GET (login fields, callback, config origin),
  // while the token line follows the PUT's has_token.
  EXPECT_EQ(r.out,
            "acme: gitea at https://git.acme\n"
            "from morvendd.yaml (web.oauth, gitea)\n"
            "login: client id cid, secret set, ready true\n"
            "callback URL: https://p/cb\n"
            "token: set\n");

  // --json prints the portal's answer without the write-only keys it echoed.
  auto j = run({"orgs", "connection", "acme", "--json", "--token-file", tokenFile.string()});
  EXPECT_EQ(j.code, 0) << j.err;
  EXPECT_EQ(j.out.find("SECRET"), std::string::npos) << j.out;
  EXPECT_EQ(Json::parse(j.out)["has_token"], true);
  EXPECT_EQ(r.err + j.err, "");
}

TEST_F(ConnectionTest, BadWordsAndUnreadableFilesSendNothing) {
  portal.on("GET", path, portal_double::json({{"kind", "github"}, {"login_ready", true}}));
  // With nothing after it, --token-file is read as a word and rejected for lacking =, with exit 2.
  auto lone = run({"orgs", "connection", "acme", "--token-file"});
  EXPECT_EQ(lone.code, 2);
  EXPECT_EQ(lone.err,
            "morvend orgs connection: \"--token-file\": give key=value, keys: api_url, client_id, "
            "kind, url\n");
  auto missing =
      run({"orgs", "connection", "acme", "--client-secret-file", (tmp / "nope").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "morvend orgs connection: open " + (tmp / "nope").string() +
                             ": no such file or directory\n");
  // /dev/zero never ends, so the read stops at the 64 KiB cap and exits 1.
  auto endless = run({"orgs", "connection", "acme", "--token-file", "/dev/zero"});
  EXPECT_EQ(endless.code, 1);
  EXPECT_EQ(endless.err,
            "morvend orgs connection: read /dev/zero: over 64 KiB, too large for a secret\n");
  EXPECT_TRUE(portal.requests("PUT", "/").empty());
}

// An absent value prints as <nil>, unlike the empty client id in the github case, which printed -;
// the secret and token flags still read as not set.
TEST_F(ConnectionTest, MissingValuesPrintAsNil) {
  portal.on("GET", path, portal_double::json({{"kind", "oidc"}}));
  auto r = run({"orgs", "connection", "acme"});
  EXPECT_EQ(r.out,
            "acme: oidc at <nil>\nlogin: client id <nil>, secret not set, ready <nil>\ncallback "
            "URL: <nil>\n"
            "token: not set\n");
}

}  // namespace

namespace {

TEST_F(ConnectionTest, WordsOverrideTheDefaultKindAndPortalErrorsExitOne) {
  // The kind word replaces the null kind, url is kept from the GET, and client_id, absent there,
  // goes as null.
  portal.on("GET", path, portal_double::json({{"kind", nullptr}, {"url", "https://old"}}));
  portal.on("PUT", path, portal_double::error(403, "org admins only"));
  auto r = run({"orgs", "connection", "acme", "kind=gitlab", "api_url=https://gl/api"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // Portal errors print the status code and reason, the path, then the portal's message.
  EXPECT_EQ(r.err,
            "morvend orgs connection: 403 Forbidden /api/orgs/acme/connection: org admins only\n");
  EXPECT_EQ(portal.requests("PUT", path).at(0).body,
            R"({"api_url":"https://gl/api","client_id":null,"kind":"gitlab","url":"https://old"})");

  // A failing GET also exits 1, with the same error layout.
  portal.on("GET", "/api/orgs/beta/connection", portal_double::error(404, "no such organization"));
  auto g = run({"orgs", "connection", "beta", "url=x"});
  EXPECT_EQ(g.code, 1);
  EXPECT_EQ(
      g.err,
      "morvend orgs connection: 404 Not Found /api/orgs/beta/connection: no such organization\n");
}

}  // namespace
