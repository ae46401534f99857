// `morvend cache`: the project's runner cache. A save packs while it uploads
// and a restore unpacks while it downloads, so no archive is ever held whole
// in memory or on disk.
#include <thread>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "cli/progress.hpp"
#include "cli/sub_command.hpp"
#include "cli/text.hpp"
#include "portal/answer_excerpt.hpp"
#include "runner/byte_pipe.hpp"
#include "runner/cache_entry.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"
#include "runner/parallel_gzip.hpp"
#include "runner/tar_gz.hpp"

namespace morvend {

namespace {

constexpr std::string_view cacheUsage =
    "usage: morvend cache save <key> <path>... | restore <key> [dir] [--or-newest <prefix>] | list "
    "| drop <key>\n";
constexpr auto cacheLimit = std::chrono::seconds(1800);
// The runner API's answers other than the archive are short texts: what
// comes past this is not read, so that no answer fills memory or a message.
constexpr size_t answerLimit = size_t{64} * 1024;

std::string entryPath(const std::string& key) {
  return "/run/cache/" + pathEscape(key);
}

// The streaming request of the cache: the JSON request's environment check,
// only the Authorization header, its own time limit.
Result<HttpRequest> cacheRequest(Context& ctx, std::string_view method, const std::string& path) {
  if (!insideRun(ctx)) return fail(std::string(runnerEnvError));
  return runnerRequest(ctx, method, path, cacheLimit);
}

Status cacheSave(Context& ctx, const std::string& key, const std::vector<std::string>& paths) {
  // An entry that restore would refuse is no save: said before anything
  // is sent.
  if (auto st = refuseOutwardLinks(paths); !st) return st;
  auto req =
      cacheRequest(ctx, "PUT", entryPath(key) + "?" + encodeQuery({{"scenario", recordAs(ctx)}}));
  if (!req) return std::unexpected(req.error());
  ParallelGzip gzip;
  Progress progress(ctx, "cache save " + key, -1);
  Status packed;
  std::thread producer([&] {
    packed = writeTar([&](std::string_view bytes) { return gzip.write(bytes); }, paths);
    gzip.finish(packed);
  });
  req->maxBody = answerLimit;
  req->source = [&](char* buf, size_t n) -> Result<size_t> {
    auto got = gzip.read(buf, n);
    if (got) progress.advance(static_cast<int64_t>(*got));
    return got;
  };
  auto resp = httpDo(*req);
  // An early answer or a failed request leaves the producer waiting for
  // room: stopping the reading side ends it.
  gzip.cancel(Error::plain("the upload ended before the archive was complete"));
  producer.join();
  progress.done();
  if (!resp) return std::unexpected(resp.error());
  if (resp->status / 100 != 2) {
    return fail(goSprintf("save %s: %s %s", key, resp->statusText(), trimSpace(resp->body)));
  }
  // A success answered before the whole archive was taken would keep a
  // truncated entry: not a save.
  if (!packed) return fail(goSprintf("save %s: %s", key, packed.error().text));
  if (!gzip.complete()) {
    return fail(
        goSprintf("save %s: the runner API answered before the whole archive was sent", key));
  }
  return {};
}

// Whether the entry existed; an error when it could not be restored.
Result<bool> cacheRestore(Context& ctx, const std::string& key, const std::string& dir) {
  auto req = cacheRequest(ctx, "GET", entryPath(key));
  if (!req) return std::unexpected(req.error());
  BytePipe pipe;
  Progress progress(ctx, "cache restore " + key, -1);
  std::optional<std::thread> extractor;
  Status unpacked;
  int status = 0;
  AnswerExcerpt errorBody(answerLimit);
  req->headers.emplace_back("Accept-Encoding: identity");
  req->onHead = [&](const HttpResponse& head) {
    status = head.status;
    if (status / 100 != 2) return;
    if (auto length = head.header("Content-Length"); !length.empty())
      progress.setTotal(std::atoll(length.c_str()));
    extractor.emplace([&] {
      unpacked = extractTarGz([&](char* buf, size_t n) { return pipe.read(buf, n); }, dir);
      // Past the archive's end (or a failure) nothing more is read: the
      // download stops at the next piece.
      pipe.closeRead(unpacked ? Error::plain("the archive was complete") : unpacked.error());
    });
  };
  req->sink = [&](std::string_view piece) {
    if (status / 100 != 2) {
      return errorBody.add(piece);
    }
    progress.advance(static_cast<int64_t>(piece.size()));
    return pipe.write(piece).has_value();
  };
  auto resp = httpDo(*req);
  if (extractor) {
    pipe.closeWrite(resp ? Status{} : Status(std::unexpected(resp.error())));
    extractor->join();
  }
  progress.done();
  if (!resp) return std::unexpected(resp.error());
  if (resp->status == 404) return false;
  if (resp->status / 100 != 2) {
    return fail(
        goSprintf("restore %s: %s %s", key, resp->statusText(), trimSpace(errorBody.text())));
  }
  if (!unpacked) return std::unexpected(unpacked.error());
  return true;
}

struct cacheListEntry {
  std::string key;
  int64_t size = 0;
  std::optional<std::string> saved_at;  // RFC 3339; absent or null: none
  std::string saved_by;
  std::optional<std::string> expires;  // the same
  int64_t restores = 0;
  static constexpr auto fields() {
    return std::tuple{
        field("key", &cacheListEntry::key),           field("size", &cacheListEntry::size),
        field("saved_at", &cacheListEntry::saved_at), field("saved_by", &cacheListEntry::saved_by),
        field("expires", &cacheListEntry::expires),   field("restores", &cacheListEntry::restores)};
  }
};

template <class Entry>
struct CacheListAnswer {
  std::vector<Entry> entries;
  int64_t idle_days = 0;
  static constexpr auto fields() {
    return std::tuple{field("entries", &CacheListAnswer::entries),
                      field("idle_days", &CacheListAnswer::idle_days)};
  }
};

template <class Entry>
Result<CacheListAnswer<Entry>> fetchList(Context& ctx) {
  auto body = runAPIRaw(ctx, "GET", "/run/cache");
  if (!body) return std::unexpected(body.error());
  CacheListAnswer<Entry> list;
  if (auto st = decodeJsonText(*body, list); !st) return std::unexpected(st.error());
  return list;
}

// A time that is given must read as one: like a value of the wrong kind,
// anything else fails the decoding of the whole list.
Status checkTime(const std::optional<std::string>& time, std::string_view field) {
  if (!time || parseRFC3339(*time)) return {};
  return fail(goSprintf("parsing time %s of field value.entries.%s: not an RFC 3339 time",
                        goQuote(*time), field));
}

Status cacheList(Context& ctx) {
  auto list = fetchList<cacheListEntry>(ctx);
  if (!list) return std::unexpected(list.error());
  for (const auto& e : list->entries) {
    if (auto st = checkTime(e.saved_at, "saved_at"); !st) return st;
    if (auto st = checkTime(e.expires, "expires"); !st) return st;
  }
  for (const auto& e : list->entries) {
    outf(ctx, "%-40s %8.1f MB  saved %s by %s  restored %d\u00d7  until %s\n", e.key,
         static_cast<double>(e.size) / 1048576, shortTime(e.saved_at.value_or("")), e.saved_by,
         e.restores, shortDate(e.expires.value_or("")));
  }
  if (list->entries.empty())
    outf(ctx, "(empty; an entry goes after %d days unused)\n", list->idle_days);
  return {};
}

Result<std::string> newestWithPrefix(Context& ctx, const std::string& prefix,
                                     const std::string& key) {
  auto list = fetchList<cacheEntry>(ctx);
  if (!list) return std::unexpected(list.error());
  return pickNewest(list->entries, prefix, key);
}

int cacheFail(Context& ctx, const Error& e) {
  return failWith(ctx.io, "morvend cache:", e);
}

// The words after "restore": the key first.
int restore(Context& ctx, const Words& args) {
  const std::string& key = args[0];
  auto [prefix, rest] = flagValue(wordsFrom(args, 1), "--or-newest");
  if (rest.size() > 1) {
    err(ctx, "usage: morvend cache restore <key> [dir] [--or-newest <prefix>]\n");
    return 2;
  }
  std::string dir = rest.empty() ? "." : rest[0];
  auto found = cacheRestore(ctx, key, dir);
  if (!found) return cacheFail(ctx, found.error());
  if (*found) return 0;
  if (!prefix.empty()) {
    auto newest = newestWithPrefix(ctx, prefix, key);
    if (!newest) return cacheFail(ctx, newest.error());
    if (!newest->empty()) {
      auto again = cacheRestore(ctx, *newest, dir);
      if (!again) return cacheFail(ctx, again.error());
      if (*again) {
        errf(ctx, "morvend cache: no entry %s; restored %s, the newest starting with %s\n", key,
             *newest, prefix);
        return 4;
      }
    }
  }
  errf(ctx, "morvend cache: no entry %s\n", key);
  return 3;
}

}  // namespace

int cmdCache(Context& ctx, const Words& words) {
  static const SubCommand subCommands[] = {
      {"save", atLeast(2),
       [](Context& ctx, const Words& a) {
         if (auto st = cacheSave(ctx, a[0], wordsFrom(a, 1)); !st)
           return cacheFail(ctx, st.error());
         return 0;
       }},
      {"restore", atLeast(1), restore},
      {"list", exactly(0),
       [](Context& ctx, const Words&) {
         if (auto st = cacheList(ctx); !st) return cacheFail(ctx, st.error());
         return 0;
       }},
      {"drop", exactly(1),
       [](Context& ctx, const Words& a) {
         if (auto r = runAPIRaw(ctx, "DELETE", entryPath(a[0])); !r)
           return cacheFail(ctx, r.error());
         return 0;
       }},
  };
  if (auto code = runSubCommand(ctx, subCommands, words)) return *code;
  err(ctx, cacheUsage);
  return 2;
}

}  // namespace morvend
