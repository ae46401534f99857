#pragma once
// `morvend lsp` fed a whole session at once, as an editor would send it
// over time, and its output read back as messages.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "harness/run.hpp"

namespace lsp_test {

using Json = portal_double::Json;

// One message framed as the protocol frames it.
std::string frame(const Json& message);

// The messages an editor opens a session with; `utf8` offers UTF-8
// positions.
std::string initialize(bool utf8 = false);
// The same, with the client's capabilities as given.
std::string initializeWith(const Json& capabilities);
// shutdown then exit, as an editor closes a session.
std::string shutdownAndExit();

std::string didOpen(const std::string& uri, int64_t version, const std::string& text);
// A change of the whole text, or of a range.
std::string didChange(const std::string& uri, int64_t version, const std::string& text);
std::string didChangeRange(const std::string& uri, int64_t version, int line, int from, int to,
                           const std::string& text);
std::string didClose(const std::string& uri);
std::string request(int id, const std::string& method, const Json& params);

// The messages of the output, in order; a framing fault fails the test.
std::vector<Json> messagesOf(const std::string& out);

struct Session {
  morvend_test::RunResult run;
  std::vector<Json> messages;
};

// Runs `morvend lsp` with the input, standard output read as messages.
Session runSession(const std::string& input, const std::map<std::string, std::string>& env = {});

// The answer to the request with this id; null when there is none.
Json answer(const Session& s, int id);

// The diagnostics published last for a document.
Json lastPublished(const Session& s, const std::string& uri);

// Every publication for a document, in order.
std::vector<Json> published(const Session& s, const std::string& uri);

// The diagnostics as "line:from-line:to message" texts, for comparing.
std::vector<std::string> summary(const Json& diagnostics);

}  // namespace lsp_test
