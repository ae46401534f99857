#pragma once
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/json.hpp"
#include "cli/words.hpp"

namespace morvend {

struct apiThread {
  int64_t id = 0;
  std::string project;
  std::string title;
  std::string status;
  std::optional<int64_t> run_id;
  std::string scenario;
  std::string created_by;
  std::string updated_at;
  int64_t messages = 0;
  std::string last_kind;

  static constexpr auto fields() {
    return std::tuple{
        field("id", &apiThread::id),
        field("project", &apiThread::project),
        field("title", &apiThread::title),
        field("status", &apiThread::status),
        field("run_id", &apiThread::run_id),
        field("scenario", &apiThread::scenario),
        field("created_by", &apiThread::created_by),
        field("updated_at", &apiThread::updated_at),
        field("messages", &apiThread::messages),
        field("last_kind", &apiThread::last_kind),
    };
  }
};

struct apiMessage {
  int64_t id = 0;
  std::string author;
  std::string kind;
  std::string body;
  std::string created_at;

  static constexpr auto fields() {
    return std::tuple{
        field("id", &apiMessage::id),
        field("author", &apiMessage::author),
        field("kind", &apiMessage::kind),
        field("body", &apiMessage::body),
        field("created_at", &apiMessage::created_at),
    };
  }
};

// A thread with its messages, as `support show` reads it.
struct apiThreadAnswer {
  apiThread thread;
  std::vector<apiMessage> messages;

  static constexpr auto fields() {
    return std::tuple{field("thread", &apiThreadAnswer::thread),
                      field("messages", &apiThreadAnswer::messages)};
  }
};

// `morvend support ...`: a project's threads with the lab's maintainers.
int cmdSupport(Context& ctx, const Words& words);

// The support usage text on stderr; exit code 2.
int supportUsageError(Context& ctx);

int supportNew(Context& ctx, const Words& words);
int supportReply(Context& ctx, const Words& words);
int supportWait(Context& ctx, const Words& words);

// A message text from the file, or else standard input (at most 70 KiB),
// without leading and trailing white space.
Result<std::string> textArg(Context& ctx, const std::string& file);

// "--- #12 ana (reply) 2026-11-02 23:30" and the body.
void printMessage(Context& ctx, const apiMessage& m);

// The caller's login; empty when the portal does not say.
std::string whoami(Context& ctx);

// Records as JSON, a missing time written as Go writes the zero time.
Json supportJson(const apiThread& t);
Json supportJson(const apiMessage& m);
Json supportJson(const apiThreadAnswer& a);

}  // namespace morvend
