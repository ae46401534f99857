// Console watches and the events they record for the scenario.
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

// One recorded console event, decoded from the runner API's JSON by the keys fields() names.
struct ev {
  int64_t seq = 0;
  std::string name;
  std::string vm;
  std::string line;
  int64_t offset = 0;
  std::string at;
  static constexpr auto fields() {
    return std::tuple{field("seq", &ev::seq),   field("name", &ev::name),     field("vm", &ev::vm),
                      field("line", &ev::line), field("offset", &ev::offset), field("at", &ev::at)};
  }
};

namespace {

constexpr std::string_view eventsUsage =
    "usage: morvend events list [--json] | wait <name> [--vm v] [--after N] [--timeout 5m]\n";

struct EventsAnswer {
  std::optional<std::vector<ev>> events;
  static constexpr auto fields() { return std::tuple{field("events", &EventsAnswer::events)}; }
};

int eventsList(Context& ctx, const Words& words) {
  auto [json, rest] = hasFlag(words, "--json");
  auto body =
      runAPI(ctx, "GET", "/run/events?" + encodeQuery({{"scenario", recordAs(ctx)}}), std::nullopt);
  if (!body) return failWith(ctx.io, "morvend events:", body.error());
  EventsAnswer answer;
  // A body that does not decode counts as no events: the listing then prints nothing and still
  // exits 0.
  if (!decodeJsonText(*body, answer)) answer = {};
  if (json) {
    out(ctx, writeJson(toJson(answer.events)) + "\n");
    return 0;
  }
  for (const auto& e : answer.events.value_or(std::vector<ev>{})) {
    outf(ctx, "%d %s %s: %s\n", e.seq, e.name, e.vm, e.line);
  }
  return 0;
}

int eventsWait(Context& ctx, const Words& words) {
  // Each flag is taken from what the one before left, so exactly one word, the event name, must
  // remain.
  auto [vm, a] = flag(words, "--vm");
  auto [after, b] = flag(a, "--after");
  auto [timeout, rest] = flag(b, "--timeout");
  if (rest.size() != 1) {
    err(ctx, eventsUsage);
    return 2;
  }
  std::map<std::string, std::string> query = {
      {"scenario", recordAs(ctx)}, {"name", rest[0]}, {"wait", timeout.empty() ? "5m" : timeout}};
  if (!vm.empty()) query["vm"] = vm;
  if (!after.empty()) query["after"] = after;
  auto body = runAPIRaw(ctx, "GET", "/run/events?" + encodeQuery(query));
  if (!body) {
    if (body.error().status == 408) {  // the status, not a 408 in some text
      errf(ctx, "morvend events wait: no %s before the timeout\n", rest[0]);
      return 3;
    }
    return failWith(ctx.io, "morvend events wait:", body.error());
  }
  EventsAnswer answer;
  (void)decodeJsonText(*body, answer);
  // An answer with no events exits 3, as a timeout does.
  if (!answer.events || answer.events->empty()) return 3;
  const ev& first = answer.events->front();
  outf(ctx, "%s %s: %s\n", first.name, first.vm, first.line);
  // stdout is flushed first so the event line is out before the note on stderr when both share a
  // terminal.
  std::fflush(ctx.io.out);
  // The sequence number of the event shown, on stderr so stdout holds only the event line.
  errf(ctx, "next: %d\n", first.seq);
  return 0;
}

}  // namespace

// runSubCommand gives a code only when the first word names a subcommand; anything else gets the
// usage and exit 2.
int cmdEvents(Context& ctx, const Words& words) {
  static const SubCommand subCommands[] = {
      {"list", anyArgs, eventsList},
      {"wait", anyArgs, eventsWait},
  };
  if (auto code = runSubCommand(ctx, subCommands, words)) return *code;
  err(ctx, eventsUsage);
  return 2;
}

int cmdWatch(Context& ctx, const Words& words) {
  // Exactly two words, the first "on" or "off", which goes to the API as "1" or "0".
  if (words.size() != 2 || (words[0] != "on" && words[0] != "off")) {
    err(ctx, "usage: morvend watch off|on <name>\n");
    return 2;
  }
  std::string query = encodeQuery(
      {{"name", words[1]}, {"on", words[0] == "on" ? "1" : "0"}, {"scenario", recordAs(ctx)}});
  if (auto r = runAPIRaw(ctx, "POST", "/run/watch?" + query); !r)
    return failWith(ctx.io, "morvend watch:", r.error());
  return 0;
}

}  // namespace morvend
