/*
 * Builds the byte stream an editor would send to `morvend lsp`, runs the server once on all of it,
 * and reads its standard output back as JSON messages. Every builder returns already framed text,
 * so a test joins them in the order the server must see them, normally starting with initialize
 * and ending with shutdownAndExit. runSession runs the binary and splits its output with
 * messagesOf. answer, published, lastPublished and summary then pick results out of the Session's
 * messages.
 */
#include "lsp/lsp_session.hpp"

#include <gtest/gtest.h>

namespace lsp_test {

// The length counts the bytes of the dumped body, not characters, so "é" in a text adds two.
std::string frame(const Json& message) {
  std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string initialize(bool utf8) {
  Json caps = Json::object();
  // utf-8 is listed before utf-16; the protocol test expects the server to answer with utf-8 when
  // it is offered this way.
  if (utf8) caps["general"] = {{"positionEncodings", {"utf-8", "utf-16"}}};
  return initializeWith(caps);
}

std::string initializeWith(const Json& caps) {
  // initialize carries id 1, which is how answer(s, 1) finds its result; initialized is a
  // notification and gets no answer.
  return frame(
             {{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", caps}}}}) +
         frame({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
}

std::string shutdownAndExit() {
  // id 9999 stays apart from the ids the tests use for their own requests, and the protocol test
  // reads its answer by that id.
  return frame({{"jsonrpc", "2.0"}, {"id", 9999}, {"method", "shutdown"}}) +
         frame({{"jsonrpc", "2.0"}, {"method", "exit"}});
}

static std::string notify(const std::string& method, const Json& params) {
  return frame({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

std::string didOpen(const std::string& uri, int64_t version, const std::string& text) {
  return notify("textDocument/didOpen",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "yaml"}, {"version", version}, {"text", text}}}});
}

std::string didChange(const std::string& uri, int64_t version, const std::string& text) {
  // A single content change with text but no range replaces the whole document.
  return notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                           {"contentChanges", {{{"text", text}}}}});
}

std::string didChangeRange(const std::string& uri, int64_t version, int line, int from, int to,
                           const std::string& text) {
  // Both ends lie on the same line, so a change made with this builder never spans lines.
  Json range = {{"start", {{"line", line}, {"character", from}}},
                {"end", {{"line", line}, {"character", to}}}};
  return notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", version}}},
                 {"contentChanges", {{{"range", range}, {"text", text}}}}});
}

std::string didClose(const std::string& uri) {
  return notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
}

std::string request(int id, const std::string& method, const Json& params) {
  return frame({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

std::vector<Json> messagesOf(const std::string& out) {
  std::vector<Json> messages;
  size_t at = 0;
  while (at < out.size()) {
    // A header block ends at the first blank line; only "\r\n\r\n" is accepted here, so server
    // output must use CRLF line ends.
    size_t end = out.find("\r\n\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "output ends inside a header: " << out.substr(at, 200);
      break;
    }
    std::string header = out.substr(at, end - at);
    const std::string name = "Content-Length: ";
    // The header is everything before the blank line, so a "\r\n" inside it means a second header
    // line, which this reader refuses.
    if (!header.starts_with(name) || header.find("\r\n") != std::string::npos) {
      ADD_FAILURE() << "unexpected header: " << header;
      break;
    }
    // For "Content-Length: 42\r\n\r\n" the length is 42, and the body starts just past the four
    // bytes of the blank line.
    size_t length = std::stoul(header.substr(name.size()));
    at = end + 4;
    if (at + length > out.size()) {
      ADD_FAILURE() << "output ends inside a message";
      break;
    }
    messages.push_back(Json::parse(out.substr(at, length)));
    at += length;
  }
  return messages;
}

Session runSession(const std::string& input, const std::map<std::string, std::string>& env) {
  Session s;
  // env is passed through to the process, so a test can point MORVEND_URL at a portal double.
  s.run = morvend_test::runMorvend({"lsp"}, {.env = env, .input = input});
  s.messages = messagesOf(s.run.out);
  return s;
}

Json answer(const Session& s, int id) {
  for (const auto& m : s.messages) {
    // Requests from the server also carry an id, so only messages without a method count as
    // answers.
    if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
  }
  return nullptr;
}

std::vector<Json> published(const Session& s, const std::string& uri) {
  std::vector<Json> out;
  for (const auto& m : s.messages) {
    // value() with a default lets answers, which have no method, be skipped instead of failing the
    // lookup.
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri) {
      out.push_back(m["params"]);
    }
  }
  return out;
}

Json lastPublished(const Session& s, const std::string& uri) {
  auto all = published(s, uri);
  return all.empty() ? Json(nullptr) : all.back();
}

std::vector<std::string> summary(const Json& diagnostics) {
  std::vector<std::string> out;
  for (const auto& d : diagnostics) {
    const Json& r = d["range"];
    out.push_back(std::to_string(r["start"]["line"].get<int>()) + ":" +
                  std::to_string(r["start"]["character"].get<int>()) + "-" +
                  std::to_string(r["end"]["line"].get<int>()) + ":" +
                  std::to_string(r["end"]["character"].get<int>()) + " " +
                  d["message"].get<std::string>());
  }
  return out;
}

}  // namespace lsp_test
