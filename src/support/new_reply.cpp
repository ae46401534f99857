#include <charconv>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/read_file.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "support/support.hpp"

namespace morvend {

namespace {

// 70 KiB of standard input; the rest is not read.
constexpr size_t stdinLimit = 71680;
// A reply written to a file is refused past this, unread, rather than
// filling memory on a wrong path (a device, a huge log).
constexpr size_t replyFileMax = size_t{32} << 20;

struct newThreadAnswer {
  int64_t id = 0;
  static constexpr auto fields() { return std::tuple{field("id", &newThreadAnswer::id)}; }
};

// A run id as --run takes it: one leading "#" dropped, then a base-10 integer.
std::optional<int64_t> runId(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  // One sign only: "+-4" is not a number.
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  int64_t id = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

}  // namespace

Result<std::string> textArg(Context& ctx, const std::string& file) {
  auto text = file.empty() ? readAtMost(ctx.io.in, stdinLimit)
                           : readFileUpTo(file, replyFileMax, "a reply");
  if (!text) return text;
  return std::string(trimSpace(*text));
}

int supportNew(Context& ctx, const Words& words) {
  auto [run, a] = flagValue(words, "--run");
  auto [scenario, b] = flagValue(a, "--scenario");
  auto [file, rest] = flagValue(b, "--file");
  if (rest.size() != 2) return supportUsageError(ctx);
  auto text = textArg(ctx, file);
  if (!text || text->empty()) {
    err(ctx, "morvend support new: the text (--file or stdin) is empty\n");
    return 2;
  }
  Json body = {{"title", rest[1]}, {"body", *text}, {"scenario", scenario}};
  if (!run.empty()) {
    auto id = runId(run);
    if (!id) {
      err(ctx, "morvend support new: --run <id>\n");
      return 2;
    }
    body["run_id"] = *id;
  }
  newThreadAnswer answer;
  if (auto st =
          callInto(ctx, "POST", "/api/projects/" + pathEscape(rest[0]) + "/support", body, answer);
      !st) {
    return failWith(ctx.io, "morvend support:", st.error());
  }
  outf(ctx, "%d\n", answer.id);
  return 0;
}

int supportReply(Context& ctx, const Words& words) {
  auto [file, a] = flagValue(words, "--file");
  auto [status, rest] = flagValue(a, "--status");
  if (rest.size() != 1) return supportUsageError(ctx);
  std::string text;
  if (!file.empty() || status.empty()) {
    auto read = textArg(ctx, file);
    if (!read) return failWith(ctx.io, "morvend support:", read.error());
    text = *read;
  }
  Json body = {{"body", text}, {"status", status}};
  if (auto st =
          call(ctx, "POST", "/api/support/" + pathEscape(rest[0]) + "/messages", body, nullptr);
      !st) {
    return failWith(ctx.io, "morvend support:", st.error());
  }
  out(ctx, "sent\n");
  return 0;
}

}  // namespace morvend
