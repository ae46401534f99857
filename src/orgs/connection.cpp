/*
 * Shows or changes an organisation's login and repository connection. orgConnection reads it
 * first. When setting words or secret files are given, it builds a new object from the four plain
 * keys, the words and the file contents, sends it with PUT, and merges the answer into what it
 * read. The secret and the token are dropped before printing, whether as JSON or as text.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/go_value.hpp"
#include "cli/output.hpp"
#include "cli/read_file.hpp"
#include "cli/set_fields.hpp"
#include "cli/text.hpp"
#include "orgs/orgs.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

constexpr const char* connectionPrefix = "morvend orgs connection:";

// A kind that is missing, null or an empty string means no connection is set.
bool emptyKind(const Json& connection) {
  const Json* kind = member(connection, "kind");
  return kind == nullptr || kind->is_null() ||
         (kind->is_string() && kind->get<std::string>().empty());
}

bool isTrue(const Json& object, const std::string& key) {
  const Json* v = member(object, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// The new connection: the four plain keys as read, the words applied, and the
// secret and token from their files. Exit code in `code` when it fails.
std::optional<Json> changed(Context& ctx, const Json& current, const Words& words,
                            const std::string& secretFile, const std::string& tokenFile,
                            int& code) {
  // Only the four plain keys are copied, so read-only fields such as callback_url and the has_
  // flags are never sent back.
  Json next = Json::object();
  for (const char* key : {"kind", "url", "api_url", "client_id"}) {
    const Json* v = member(current, key);
    next[key] = v ? *v : Json(nullptr);
  }
  // With no kind yet, github is assumed, so url=... alone sets up a GitHub connection.
  if (emptyKind(next)) next["kind"] = "github";
  // Only these four keys may be set; any other word fails with exit code 2.
  if (auto st = setFields(next, words, {"kind", "url", "api_url", "client_id"}); !st) {
    errf(ctx, "%s %s\n", connectionPrefix, st.error().text);
    code = 2;
    return std::nullopt;
  }
  for (const auto& [path, key] :
       {std::pair{secretFile, "client_secret"}, std::pair{tokenFile, "token"}}) {
    // An absent flag leaves that secret out of the request entirely.
    if (path.empty()) continue;
    auto content = readFileUpTo(path, secretFileMax, "a secret");
    if (!content) {
      code = failWith(ctx.io, connectionPrefix, content.error());
      return std::nullopt;
    }
    // Surrounding whitespace, such as a final newline, is trimmed from the file's text.
    next[key] = std::string(trimSpace(*content));
  }
  return next;
}

void printConnection(Context& ctx, const std::string& org, const Json& c) {
  if (emptyKind(c)) {
    outf(ctx, "%s: no GitHub or Gitea set\ncallback URL for its OAuth app: %s\n", org,
         goValue(member(c, "callback_url")));
    return;
  }
  outf(ctx, "%s: %s at %s\n", org, goValue(member(c, "kind")), goValue(member(c, "url")));
  if (isTrue(c, "from_config")) out(ctx, "from morvendd.yaml (web.oauth, gitea)\n");
  std::string clientId = goValue(member(c, "client_id"));
  outf(ctx, "login: client id %s, secret %s, ready %s\ncallback URL: %s\ntoken: %s\n",
       orDash(clientId), isTrue(c, "has_client_secret") ? "set" : "not set",
       goValue(member(c, "login_ready")), goValue(member(c, "callback_url")),
       isTrue(c, "has_token") ? "set" : "not set");
}

}  // namespace

int orgConnection(Context& ctx, const std::string& org, const Words& words, bool json) {
  std::string path = "/api/orgs/" + pathEscape(org) + "/connection";
  Json connection;
  if (auto st = call(ctx, "GET", path, std::nullopt, &connection); !st)
    return failWith(ctx.io, connectionPrefix, st.error());
  // A null or non-object answer is treated as an empty connection, so the later lookups and erases
  // still work.
  if (!connection.is_object()) connection = Json::object();
  auto [secretFile, afterSecret] = flagValue(words, "--client-secret-file");
  // Both flags are taken out first; the words that remain are the key=value settings.
  auto [tokenFile, settings] = flagValue(afterSecret, "--token-file");
  if (!settings.empty() || !secretFile.empty() || !tokenFile.empty()) {
    int code = 0;
    auto next = changed(ctx, connection, settings, secretFile, tokenFile, code);
    if (!next) return code;
    Json answer;
    if (auto st = call(ctx, "PUT", path, *next, &answer); !st)
      return failWith(ctx.io, connectionPrefix, st.error());
    if (answer.is_object()) {
      // Keys in the answer replace those read before; keys the answer lacks keep their earlier
      // values.
      for (const auto& [k, v] : answer.items()) connection[k] = v;
    }
  }
  // The secret and the token are write-only: even if a portal echoed them,
  // they are not shown.
  connection.erase("client_secret");
  connection.erase("token");
  if (json) {
    printJSON(ctx.io, sortKeys(connection));
    return 0;
  }
  printConnection(ctx, org, connection);
  return 0;
}

}  // namespace morvend
