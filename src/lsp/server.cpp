#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/gofmt.hpp"
#include "cli/io.hpp"
#include "cli/read_file.hpp"
#include "lsp/assist.hpp"
#include "lsp/cmd_lsp.hpp"
#include "lsp/diagnoser.hpp"
#include "lsp/diagnostics.hpp"
#include "lsp/document.hpp"
#include "lsp/frame_writer.hpp"
#include "lsp/framing.hpp"
#include "lsp/rpc.hpp"
#include "portal/newer.hpp"

namespace morvend {

namespace {

// Twice what the loader reads: room to type while a file near the limit is
// open (the diagnostics then say it is too large); past it the server stops
// following the document rather than hold without bound what it is sent.
constexpr size_t documentMax = 2 * projectFileMax;

// Changes come as ranges replaced (a change without a range, the whole text).
constexpr int incrementalSync = 2;

// The client's offer of position encodings: UTF-8 when it names it, else
// the protocol's default, UTF-16.
Encoding agreedEncoding(const Json& params) {
  const Json& offered =
      fieldOf(fieldOf(fieldOf(params, "capabilities"), "general"), "positionEncodings");
  if (offered.is_array()) {
    for (const Json& e : offered) {
      if (e.is_string() && e.get<std::string>() == "utf-8") return Encoding::utf8;
    }
  }
  return Encoding::utf16;
}

// What the client takes, from its capabilities.
ClientForms agreedForms(const Json& params) {
  const Json& text = fieldOf(fieldOf(params, "capabilities"), "textDocument");
  const Json& completionItem = fieldOf(fieldOf(text, "completion"), "completionItem");
  return ClientForms{.enc = agreedEncoding(params),
                     .hover = markupOf(fieldOf(fieldOf(text, "hover"), "contentFormat")),
                     .documentation = markupOf(fieldOf(completionItem, "documentationFormat"))};
}

Json capabilities(Encoding enc) {
  return Json{{"positionEncoding", enc == Encoding::utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", incrementalSync}}},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", {"[", ","}}}}};
}

class LspServer {
 public:
  explicit LspServer(std::FILE* out) : writer_(out) {}

  // Handles one message; an exit code once the server is to end.
  std::optional<int> handle(std::string_view body) {
    auto v = parseJson(body);
    if (!v) {
      replyError(nullptr, lspParseError, "not JSON: " + v.error().text);
      return std::nullopt;
    }
    auto m = messageOf(*v);
    if (!m) {
      replyError(nullptr, lspInvalidRequest, m.error().text);
      return std::nullopt;
    }
    if (m->method.empty()) return std::nullopt;  // an answer: we ask nothing
    if (m->method == "exit") return exitCode();
    if (m->id) {
      request(*m->id, m->method, m->params);
    } else {
      notification(m->method, m->params);
    }
    return std::nullopt;
  }

  void replyError(const Json& id, int code, std::string_view message) {
    writer_.write(errorBody(id, code, message));
  }

  int exitCode() const { return state_ == State::shutDown ? 0 : 1; }

 private:
  enum class State { starting, running, shutDown };

  void reply(const Json& id, const Json& result) { writer_.write(resultBody(id, result)); }

  void request(const Json& id, const std::string& method, const Json& params) {
    if (state_ == State::shutDown) {
      return replyError(id, lspInvalidRequest, "the server is shut down: only exit is left");
    }
    if (method == "initialize") return initialize(id, params);
    if (state_ == State::starting) {
      return replyError(id, lspServerNotInitialized, "initialize comes first");
    }
    if (method == "shutdown") {
      // What was sent before shutdown is validated and published first.
      diagnoser_->settle();
      state_ = State::shutDown;
      return reply(id, nullptr);
    }
    if (method == "textDocument/hover") return assist(id, params, hoverAt);
    if (method == "textDocument/completion") return assist(id, params, completionAt);
    replyError(id, lspMethodNotFound, "method not found: " + method);
  }

  // A hover or completion: at a position of an open document; null for a
  // document the server does not know.
  void assist(const Json& id, const Json& params,
              Json (*at)(std::string_view, Position, const ClientForms&)) {
    const Json& where = fieldOf(params, "position");
    auto line = numberAt(where, "line");
    auto character = numberAt(where, "character");
    if (!line || !character || *line < 0 || *character < 0 || *line > INT32_MAX ||
        *character > INT32_MAX) {
      return replyError(id, lspInvalidParams, "position: a line and a character");
    }
    auto doc = docs_.find(textAt(fieldOf(params, "textDocument"), "uri"));
    if (doc == docs_.end() || doc->second.lost) return reply(id, nullptr);
    Position pos{static_cast<int>(*line), static_cast<int>(*character)};
    reply(id, at(*doc->second.text, pos, forms_));
  }

  void notification(const std::string& method, const Json& params) {
    if (state_ != State::running) return;
    if (method == "textDocument/didOpen") return didOpen(params);
    if (method == "textDocument/didChange") return didChange(params);
    if (method == "textDocument/didClose") return didClose(params);
  }

  void initialize(const Json& id, const Json& params) {
    if (state_ != State::starting) {
      return replyError(id, lspInvalidRequest, "initialize was already called");
    }
    forms_ = agreedForms(params);
    diagnoser_ = std::make_unique<Diagnoser>(
        forms_.enc, [this](const std::string& uri, std::optional<int64_t> version,
                           const std::string& diagnostics) { publish(uri, version, diagnostics); });
    state_ = State::running;
    reply(id, Json{{"capabilities", capabilities(forms_.enc)},
                   {"serverInfo", {{"name", "morvend"}, {"version", Version}}}});
  }

  // Written as text around the diagnostics' own text (see diagnosticsOf).
  void publish(const std::string& uri, std::optional<int64_t> version,
               const std::string& diagnostics) {
    std::string body =
        R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)" +
        writeJson(Json(uri));
    if (version) body += ",\"version\":" + std::to_string(*version);
    body += ",\"diagnostics\":" + diagnostics + "}}";
    writer_.write(body);
  }

  void didOpen(const Json& params) {
    const Json& doc = fieldOf(params, "textDocument");
    std::string uri = textAt(doc, "uri");
    const Json& text = fieldOf(doc, "text");
    if (uri.empty() || !text.is_string()) return;
    Document d;
    d.version = numberAt(doc, "version").value_or(0);
    d.text = std::make_shared<const std::string>(text.get<std::string>());
    follow(uri, std::move(d));
  }

  void didChange(const Json& params) {
    const Json& id = fieldOf(params, "textDocument");
    auto it = docs_.find(textAt(id, "uri"));
    if (it == docs_.end() || it->second.lost) return;
    Document d = it->second;
    d.version = numberAt(id, "version").value_or(d.version);
    if (auto st = applyChanges(d, fieldOf(params, "contentChanges"), forms_.enc); !st) {
      return lose(it->first, d.version, st.error().text);
    }
    follow(it->first, std::move(d));
  }

  void didClose(const Json& params) {
    std::string uri = textAt(fieldOf(params, "textDocument"), "uri");
    if (docs_.erase(uri) > 0) diagnoser_->close(uri);
  }

  void follow(const std::string& uri, Document d) {
    if (d.text->size() > documentMax) {
      return lose(uri, d.version, goSprintf("the document is over %d MiB", documentMax >> 20));
    }
    diagnoser_->update(uri, d.version, d.text);
    docs_[uri] = std::move(d);
  }

  // The server can no longer know the document's text: it says so, and
  // follows the document again when the editor opens it anew.
  void lose(const std::string& uri, int64_t version, const std::string& why) {
    Document& d = docs_[uri];
    d = Document{};
    d.version = version;
    d.lost = true;
    diagnoser_->publishNow(uri, version,
                           diagnosticAtStart("morvend: " + why +
                                             "; its changes are no longer followed: close it and "
                                             "open it again"));
  }

  FrameWriter writer_;
  State state_ = State::starting;
  ClientForms forms_;
  std::map<std::string, Document> docs_;
  std::unique_ptr<Diagnoser> diagnoser_;  // last: its thread publishes through the above
};

}  // namespace

int cmdLSP(Context& ctx, std::FILE* in, std::FILE* out, const Words& words) {
  for (const auto& w : words) {
    // Editors' clients often add --stdio; standard input and output are
    // what this server speaks anyway.
    if (w == "--stdio") continue;
    err(ctx, "morvend lsp: unknown word " + goQuote(w) + "\nusage: morvend lsp [--stdio]\n");
    return 2;
  }
  LspServer server(out);
  FrameReader reader(fileno(in));
  for (;;) {
    Frame f = reader.next();
    switch (f.kind) {
      case Frame::Kind::end:
        return server.exitCode();
      case Frame::Kind::broken:
        err(ctx, "morvend lsp: " + f.error + ": the input cannot be read any further\n");
        return 1;
      case Frame::Kind::oversize:
        server.replyError(nullptr, lspInvalidRequest, f.error);
        break;
      case Frame::Kind::message:
        if (auto code = server.handle(f.body)) return *code;
        break;
    }
  }
}

}  // namespace morvend
