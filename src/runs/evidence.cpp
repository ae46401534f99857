// `morvend runs evidence`: one evidence file of a run, to stdout or a path,
// through the resumable verified download. Nothing reaches the destination
// before the whole file arrived and its digest matched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <vector>

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/part_file.hpp"
#include "cli/read_file.hpp"
#include "cli/sys_error.hpp"
#include "portal/client.hpp"
#include "portal/download.hpp"
#include "runs/cmd_runs.hpp"
#include "runs/evidence_all.hpp"

namespace morvend {

namespace {

constexpr const char* prefix = "morvend runs evidence:";
constexpr size_t copyBuffer = 262144;

struct EvidenceWords {
  std::vector<std::string> positional;
  std::string output;
  std::optional<std::string> stall;
  bool all = false;
  std::optional<std::string> scenario;  // with --all
};

EvidenceWords parseWords(const Words& words) {
  EvidenceWords w;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool last = i + 1 == words.size();
    if ((word == "-o" || word == "--output") && !last) {
      w.output = words[++i];
    } else if (word == "--stall" && !last) {
      w.stall = words[++i];
    } else if (word == "--scenario" && !last) {
      w.scenario = words[++i];
    } else if (word == "--all") {
      w.all = true;
    } else {
      w.positional.push_back(word);
    }
  }
  return w;
}

// The longest stall the clock can count: its nanoseconds fill 63 bits.
constexpr int64_t stallMaxSeconds = std::numeric_limits<Duration::rep>::max() / 1000000000;

// The --stall value, or the words that refuse it.
Result<Duration> stallLimit(const std::string& text) {
  std::string_view s = text;
  if (s.starts_with('+')) s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  bool whole = !s.empty() && end == s.data() + s.size();
  // A limit beyond the clock's range would wrap around to none at all.
  if (whole &&
      (ec == std::errc::result_out_of_range || (ec == std::errc() && v > stallMaxSeconds)) &&
      !s.starts_with('-')) {
    return fail(goSprintf("--stall: seconds, at most %d", stallMaxSeconds));
  }
  if (!whole || ec != std::errc() || v < 1) return fail("--stall: seconds, at least 1");
  return std::chrono::seconds(v);
}

// A new file "morvend-evidence-..." in the system's temporary folder. TMPDIR
// as it stands: a missing folder or a file there fails the open with words
// that name it.
Result<std::unique_ptr<PartFile>> temporaryFile(const Environment& env) {
  std::string tmp = env.get("TMPDIR");
  return PartFile::fresh(tmp.empty() ? std::string("/tmp") : tmp, "morvend-evidence-", "");
}

Status copyToStdout(Context& ctx, int fd) {
  if (lseek(fd, 0, SEEK_SET) < 0) return fail("seek: " + errnoText(errno));
  std::vector<char> buf(copyBuffer);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("read: " + errnoText(errno));
    if (n == 0) break;
    if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), ctx.io.out) != static_cast<size_t>(n)) {
      return fail("write: " + errnoText(errno));
    }
  }
  if (std::fflush(ctx.io.out) != 0) return fail("write: " + errnoText(errno));
  return {};
}

}  // namespace

int runsEvidence(Context& ctx, const Words& rest) {
  EvidenceWords w = parseWords(rest);
  if (w.all && w.positional.size() != 1) {
    err(ctx,
        "usage: morvend runs evidence <id> --all [--scenario <s>] [-o <dir>] [--stall "
        "<seconds>]\n");
    return 2;
  }
  if (!w.all && (w.positional.size() != 3 || w.scenario)) {
    err(ctx,
        "usage: morvend runs evidence <id> <scenario> <file> [-o <path>] [--stall <seconds>]\n");
    return 2;
  }
  dlOpts opts;
  opts.progress = stderrNotes(ctx);
  if (w.stall) {
    auto limit = stallLimit(*w.stall);
    if (!limit) return failWith(ctx.io, prefix, limit.error());
    opts.stall = *limit;
  }
  if (w.all) return runsEvidenceAll(ctx, w.positional[0], w.scenario, w.output, opts);
  auto access = portal(ctx);
  if (!access) return failWith(ctx.io, prefix, access.error());
  auto local = w.output.empty() ? temporaryFile(ctx.env) : PartFile::beside(w.output);
  if (!local) return failWith(ctx.io, prefix, local.error());
  PartFile& file = **local;

  const auto& p = w.positional;
  std::string url = access->base + "/api/runs/" + p[0] + "/evidence/" + p[1] + "/" + p[2];
  opts.label = p[2];
  auto start = ctx.clock->now();
  auto sum = download(ctx, url, access->token, file.fd(), opts);
  if (!sum) return failWith(ctx.io, prefix, sum.error());

  if (w.output.empty()) {
    if (auto st = copyToStdout(ctx, file.fd()); !st) return failWith(ctx.io, prefix, st.error());
    return 0;
  }
  if (auto st = file.moveTo(w.output); !st) return failWith(ctx.io, prefix, st.error());
  struct stat st {};
  if (::stat(w.output.c_str(), &st) == 0) {
    auto took = std::chrono::round<std::chrono::seconds>(ctx.clock->now() - start);
    errf(ctx, "%s: %d bytes in %s, sha256 %s (verified)\n",
         std::filesystem::path(w.output).filename().string(), static_cast<int64_t>(st.st_size),
         formatDuration(took), *sum);
  }
  return 0;
}

}  // namespace morvend
