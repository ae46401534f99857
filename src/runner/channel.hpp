#pragma once
// The runner API channel: the run's own endpoint, reached with the run's own
// token from MORVEND_API and MORVEND_TOKEN. Unlike the portal client it reads
// no token file, sends no client header and shows no version notice.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/fd.hpp"
#include "cli/json.hpp"
#include "portal/transport.hpp"

namespace morvend {

// The environment errors: the long one of JSON (and cache) requests, the
// short one of raw requests.
extern const std::string_view runnerEnvError;
extern const std::string_view runnerEnvErrorShort;

// MORVEND_API without trailing "/" (may be empty).
std::string runnerBase(Context& ctx);
// MORVEND_TOKEN without white space at its ends (may be empty); an error,
// naming the variable, when it holds a control character (portal/token.hpp).
Result<std::string> runnerToken(Context& ctx);
// Whether MORVEND_API and MORVEND_TOKEN are both set (the token not only
// white space): the check of each request kind, before its own error text.
bool insideRun(Context& ctx);
// SCENARIO, as the runner set it.
std::string scenarioName(Context& ctx);
// The recording name: MORVEND_RECORD_AS when non-empty, else SCENARIO.
std::string recordAs(Context& ctx);

// A JSON request: the answer bytes of a 2xx status, else an error "METHOD
// path: status body" carrying the status.
Result<std::string> runAPI(Context& ctx, std::string_view method, std::string_view path,
                           const std::optional<Json>& body);

// A raw request body: whole bytes, or a stream of a known length (-1: chunked).
struct RawBody {
  std::string bytes;
  BodySource source;
  int64_t length = -1;
};

// A raw request: the answer bytes of a 2xx status, else "status: body".
Result<std::string> runAPIRaw(Context& ctx, std::string_view method, std::string_view path,
                              RawBody body = {});

// The time limit each request kind gets for a path.
Duration runAPITimeout(std::string_view path);
Duration runAPIRawTimeout(std::string_view path);

// A request of the runner API, built whole: the run's address and token,
// the connection the environment names, the limit of the whole exchange.
// Callers add what is theirs (a body, a sink, a header) and send it with
// httpDo. No environment check: without MORVEND_API the URL is not one and
// the transport says so.
Result<HttpRequest> runnerRequest(Context& ctx, std::string_view method, std::string_view path,
                                  Duration limit);

// The "action" of a step or decision answer; empty when it has none or is
// not JSON.
std::string answerAction(std::string_view body);

// A file sent as a raw body, streamed with its length; the file stays open
// for the life of the object. What is not a regular file (a pipe, a
// terminal) has no length ahead: it is sent chunked, to its end.
class FileBody {
 public:
  static Result<FileBody> open(const std::string& path);
  FileBody(FileBody&& other) noexcept = default;
  FileBody& operator=(FileBody&&) = delete;
  // The bytes a body made by body() has sent so far.
  int64_t sent() const { return *sent_; }
  RawBody body();

 private:
  FileBody(Fd fd, int64_t size, std::string path)
      : fd_(std::move(fd)),
        size_(size),
        path_(std::move(path)),
        sent_(std::make_shared<int64_t>(0)) {}
  Fd fd_;
  int64_t size_;  // -1: not known ahead
  std::string path_;
  std::shared_ptr<int64_t> sent_;
};

}  // namespace morvend
