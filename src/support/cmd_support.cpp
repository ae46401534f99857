/*
 * Dispatches `morvend support` subcommands and runs list, show, incidents and resolve, each one
 * portal call printed as aligned text or JSON. cmdSupport takes --json out of the words once and
 * hands it to the handlers through the lambdas, so it may stand anywhere on the line. supportJson
 * with withTime gives records one time form, and printMessage and supportUsageError are shared
 * with the new, reply and wait commands.
 */
#include <map>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
#include "portal/client.hpp"
#include "support/support.hpp"

namespace morvend {

namespace {

constexpr const char* supportPrefix = "morvend support:";

// clang-format off
constexpr std::string_view supportUsage = R"USAGE(usage:
  morvend support list [<project>] [--open] [--json]      threads, newest activity first (--open: not closed)
  morvend support new <project> "<title>" [--run N] [--scenario s] [--file f]
                                                          open a thread (text from --file or stdin); with --run,
                                                          morvend attaches the run's state and the scenario's last lines
  morvend support show <id> [--json]                      a thread and its messages
  morvend support reply <id> [--file f] [--status s]      reply (text from --file or stdin); status: open, closed
                                                          (admins also answered, decision, fix-pending)
  morvend support wait <id> [--timeout 2h]                until someone else writes; prints the new messages
                                                          (exit 0; 3 on timeout)
  morvend support incidents [--all] [--json]              failures on morvend's side (admin)
  morvend support resolve <incident> "<note>"             close an incident (admin)
)USAGE";
// clang-format on

constexpr const char* zeroTime = "0001-01-01T00:00:00Z";

// One incident as the portal lists it; retry_run stays empty when there is no retry and prints as
// "-".
struct apiIncident {
  int64_t id = 0;
  int64_t run_id = 0;
  std::string project;
  std::string scenario;
  std::string error;
  std::optional<int64_t> retry_run;
  std::string status;
  std::string note;
  std::string created_at;

  static constexpr auto fields() {
    return std::tuple{
        field("id", &apiIncident::id),
        field("run_id", &apiIncident::run_id),
        field("project", &apiIncident::project),
        field("scenario", &apiIncident::scenario),
        field("error", &apiIncident::error),
        field("retry_run", &apiIncident::retry_run),
        field("status", &apiIncident::status),
        field("note", &apiIncident::note),
        field("created_at", &apiIncident::created_at),
    };
  }
};

// Only an empty time string is replaced by zeroTime; a time that is present stays as it is.
Json withTime(Json o, const char* key) {
  if (o[key] == "") o[key] = zeroTime;
  return o;
}

Json incidentJson(const apiIncident& i) {
  return withTime(toJson(i), "created_at");
}

int supportList(Context& ctx, const Words& words, bool json) {
  auto [open, w] = hasFlag(words, "--open");
  std::map<std::string, std::string> query;
  // The first word left after --open is the project filter; any further words are ignored.
  if (!w.empty()) query["project"] = w[0];
  // --open asks for every listed status except closed.
  if (open) query["status"] = "open,answered,decision,fix-pending";
  std::vector<apiThread> threads;
  if (auto st = callInto(ctx, "GET", "/api/support?" + encodeQuery(query), std::nullopt, threads);
      !st) {
    return failWith(ctx.io, supportPrefix, st.error());
  }
  if (json) {
    Json list = Json::array();
    for (const auto& t : threads) list.push_back(supportJson(t));
    printJSON(ctx.io, list);
    return 0;
  }
  for (const auto& t : threads) {
    // Columns are padded to widths 5, 12, 11 and 16, so rows line up unless a value is longer.
    outf(ctx, "#%-5d %-12s %-11s %-16s %s (%d, last %s)\n", t.id, t.project, t.status,
         shortTime(t.updated_at), t.title, t.messages, t.last_kind);
  }
  return 0;
}

int supportShow(Context& ctx, const std::string& id, bool json) {
  apiThreadAnswer answer;
  // The id is path-escaped, so a "/" or "?" in it stays within one path segment.
  if (auto st = callInto(ctx, "GET", "/api/support/" + pathEscape(id), std::nullopt, answer); !st) {
    return failWith(ctx.io, supportPrefix, st.error());
  }
  if (json) {
    printJSON(ctx.io, supportJson(answer));
    return 0;
  }
  const apiThread& t = answer.thread;
  std::string line = goSprintf("#%d %s: %s [%s]", t.id, t.project, t.title, t.status);
  // The run part is added only when the thread is linked to a run.
  if (t.run_id) line += goSprintf(" run #%d %s", *t.run_id, t.scenario);
  out(ctx, line + "\n");
  for (const auto& m : answer.messages) printMessage(ctx, m);
  return 0;
}

// MM-DD HH:MM in local time; a text that is not a time is shown as it stands.
std::string monthDayTime(const std::string& rfc3339) {
  // A text that does not parse as a time is returned whole; otherwise the first five characters of
  // shortTime's text are dropped.
  if (!parseRFC3339(rfc3339)) return rfc3339;
  return shortTime(rfc3339).substr(5);
}

int supportIncidents(Context& ctx, const Words& words, bool json) {
  auto [all, rest] = hasFlag(words, "--all");
  std::vector<apiIncident> incidents;
  // Without --all the query has no all=1, and the portal's default set is listed.
  if (auto st = callInto(ctx, "GET", all ? "/api/incidents?all=1" : "/api/incidents", std::nullopt,
                         incidents);
      !st) {
    return failWith(ctx.io, supportPrefix, st.error());
  }
  if (json) {
    Json list = Json::array();
    for (const auto& i : incidents) list.push_back(incidentJson(i));
    printJSON(ctx.io, list);
    return 0;
  }
  for (const auto& i : incidents) {
    outf(ctx, "%-5d %-8s %s run #%d %s/%s retry %s: %s\n", i.id, i.status,
         monthDayTime(i.created_at), i.run_id, i.project, orDash(i.scenario),
         i.retry_run ? "#" + std::to_string(*i.retry_run) : "-", i.error);
  }
  return 0;
}

int supportResolve(Context& ctx, const std::string& incident, const std::string& note) {
  // The answer body is not read; only success or failure matters.
  if (auto st = call(ctx, "POST", "/api/incidents/" + pathEscape(incident) + "/resolve",
                     Json{{"note", note}}, nullptr);
      !st) {
    return failWith(ctx.io, supportPrefix, st.error());
  }
  out(ctx, "resolved\n");
  return 0;
}

}  // namespace

// Threads carry updated_at, messages created_at; each gets the zero time when empty.
Json supportJson(const apiThread& t) {
  return withTime(toJson(t), "updated_at");
}
Json supportJson(const apiMessage& m) {
  return withTime(toJson(m), "created_at");
}

Json supportJson(const apiThreadAnswer& a) {
  Json messages = Json::array();
  for (const auto& m : a.messages) messages.push_back(supportJson(m));
  // The nested form is the thread object and its messages array, each converted as above.
  return Json{{"thread", supportJson(a.thread)}, {"messages", messages}};
}

void printMessage(Context& ctx, const apiMessage& m) {
  outf(ctx, "--- #%d %s (%s) %s\n%s\n", m.id, m.author, m.kind, shortTime(m.created_at), m.body);
}

// Exit code 2 marks wrong usage, as the other argument errors here do.
int supportUsageError(Context& ctx) {
  err(ctx, supportUsage);
  return 2;
}

int cmdSupport(Context& ctx, const Words& words) {
  auto [json, w] = hasFlag(words, "--json");
  const SubCommand subCommands[] = {
      {"list", anyArgs, [json](Context& ctx, const Words& a) { return supportList(ctx, a, json); }},
      {"new", anyArgs, supportNew},
      {"show", exactly(1),
       [json](Context& ctx, const Words& a) { return supportShow(ctx, a[0], json); }},
      {"reply", anyArgs, supportReply},
      {"wait", anyArgs, supportWait},
      {"incidents", anyArgs,
       [json](Context& ctx, const Words& a) { return supportIncidents(ctx, a, json); }},
      {"resolve", exactly(2),
       [](Context& ctx, const Words& a) { return supportResolve(ctx, a[0], a[1]); }},
  };
  // When runSubCommand returns no code, the usage text goes to stderr with exit 2.
  if (auto code = runSubCommand(ctx, subCommands, w)) return *code;
  return supportUsageError(ctx);
}

}  // namespace morvend
