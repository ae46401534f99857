// `morvend runs evidence <id> --all`: every evidence file a run's detail
// lists, into DIR/<scenario>/<name>, a few at a time, each through the
// resumable verified download. Files already there with the portal's digest
// are kept, so a second call after a broken one fetches only what is missing.
// Each file arrives under a hidden name of its own that no listed file can
// have, so no two files, and no file and another's partial copy, can meet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/fd.hpp"
#include "cli/gofmt.hpp"
#include "cli/output.hpp"
#include "cli/part_file.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "portal/download.hpp"
#include "runs/cmd_runs.hpp"
#include "runs/evidence_all.hpp"
#include "runs/evidence_report.hpp"
#include "runs/res_records.hpp"
#include "runs/run_results.hpp"

namespace morvend {

namespace {

constexpr const char* allPrefix = "morvend runs evidence:";
// Files fetched side by side: enough to fill a link that one transfer does
// not, few enough not to crowd the portal.
constexpr size_t parallelFetches = 4;
constexpr auto redrawEvery = std::chrono::milliseconds(200);

// The names each scenario's folder is about to hold.
using Listed = std::map<std::string, std::set<std::string>>;

struct Job {
  resFile file;
  std::string shown;   // how the lines name it
  std::string folder;  // DIR/<scenario>
  std::string path;    // DIR/<scenario>/<name>
  std::string url;
  const std::set<std::string>* neighbours = nullptr;  // the folder's listed names
  std::optional<std::string> error;
  bool skipped = false;
  // Read by the progress line while the job runs on another thread.
  std::string part;  // set before `running`
  std::atomic<bool> running{false};
  std::atomic<bool> finished{false};
  std::atomic<int64_t> here{0};
};

// A name from the portal that stays one entry inside the folder when it
// becomes part of a path.
bool safeName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
         n.find('\0') == std::string::npos;
}

bool knownScenario(const detailAnswer& d, const std::string& name) {
  for (const auto& s : orEmpty(d.scenarios)) {
    if (s.scenario == name) return true;
  }
  for (const auto& f : orEmpty(d.evidence)) {
    if (f.scenario == name) return true;
  }
  return false;
}

// `listed` is filled here and read by the jobs: it must outlive them.
std::vector<std::unique_ptr<Job>> plan(const detailAnswer& d,
                                       const std::optional<std::string>& scenario,
                                       const std::string& dir, const std::string& base,
                                       const std::string& id, Listed& listed) {
  std::vector<std::unique_ptr<Job>> jobs;
  for (const auto& f : orEmpty(d.evidence)) {
    if (scenario && f.scenario != *scenario) continue;
    // The same file listed twice is fetched once: two fetches would write one path.
    if (!listed[f.scenario].insert(f.name).second) continue;
    auto job = std::make_unique<Job>();
    job->file = f;
    if (!safeName(f.scenario) || !safeName(f.name)) {
      job->shown = goSprintf("scenario %s, file %s", goQuote(f.scenario), goQuote(f.name));
      job->error = goSprintf("refused: a name with \"/\" or \"..\" would leave %s", dir);
    } else {
      job->shown = escapeUnprintable(f.scenario) + "/" + escapeUnprintable(f.name);
      job->folder = (std::filesystem::path(dir) / f.scenario).string();
      job->path = (std::filesystem::path(job->folder) / f.name).string();
      job->neighbours = &listed[f.scenario];
      job->url = goSprintf("%s/api/runs/%s/evidence/%s/%s", base, id, pathEscape(f.scenario),
                           pathEscape(f.name));
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// The digest of a local copy that is already the portal's file, or nothing
// when there is none, it differs, or the portal does not say what it has.
std::optional<std::string> alreadyHere(Context& ctx, const Job& job, const std::string& token,
                                       Duration limit) {
  struct stat st {};
  if (::lstat(job.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != job.file.size) {
    return std::nullopt;
  }
  auto said = dlAnnounce(ctx, job.url, token, limit);
  if (!said || said->sha256.empty() || (said->size >= 0 && said->size != st.st_size))
    return std::nullopt;
  Fd fd(::open(job.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.isOpen()) return std::nullopt;
  auto sum = fileSum(fd.get());
  if (!sum || !equalFold(*sum, said->sha256)) return std::nullopt;
  return *sum;
}

void fetchOne(Context& ctx, Job& job, const std::string& token, dlOpts opts,
              EvidenceReport& report) {
  if (auto sum = alreadyHere(ctx, job, token, opts.stall)) {
    job.skipped = true;
    job.here = job.file.size;
    report.skipped(job.shown, job.file.size, *sum);
    return;
  }
  auto part = PartFile::fresh(job.folder, ".morvend-", ".part", *job.neighbours);
  if (!part) {
    job.error = part.error().text;
    report.failed(job.shown, *job.error);
    return;
  }
  job.part = (*part)->name();
  job.running = true;
  opts.label.clear();  // one line for all files, drawn by the report
  opts.progress = [&](std::string_view note) { report.note(job.shown, note); };
  auto start = ctx.clock->now();
  auto sum = download(ctx, job.url, token, (*part)->fd(), opts);
  struct stat st {};
  if (sum && ::fstat((*part)->fd(), &st) != 0) sum = fail(fileError("stat", job.part, errno));
  if (sum) {
    job.here = st.st_size;
    if (auto moved = (*part)->moveTo(job.path); !moved) sum = std::unexpected(moved.error());
  }
  if (!sum) {
    job.error = sum.error().text;
    report.failed(job.shown, *job.error);
    return;
  }
  report.fetched(job.shown, st.st_size, ctx.clock->now() - start, *sum);
}

int64_t bytesHere(const std::vector<Job*>& jobs) {
  int64_t n = 0;
  for (const Job* j : jobs) {
    if (j->finished) {
      n += j->here;
    } else if (j->running) {
      struct stat st {};
      // Gone once moved into place: then its count is in `here`.
      n += ::stat(j->part.c_str(), &st) == 0 ? st.st_size : j->here.load();
    }
  }
  return n;
}

// Runs the jobs a few at a time; on a terminal the calling thread keeps the
// progress line up to date meanwhile. Each worker has a context of its own,
// copied before it starts, so nothing a download does to its context reaches
// another thread; they share only what is made for it: the clock, the
// report, and the jobs' counters.
void fetchAll(const Context& ctx, const std::vector<Job*>& jobs, const std::string& token,
              const dlOpts& opts, EvidenceReport& report) {
  std::atomic<size_t> next{0}, finished{0};
  auto work = [&](Context own) {
    for (size_t i; (i = next++) < jobs.size();) {
      fetchOne(own, *jobs[i], token, opts, report);
      jobs[i]->finished = true;
      ++finished;
    }
  };
  std::vector<std::jthread> workers;
  for (size_t k = 0; k < std::min(parallelFetches, jobs.size()); ++k)
    workers.emplace_back(work, ctx);
  if (progressWanted(ctx)) {
    while (finished < jobs.size()) {
      report.arrived(bytesHere(jobs));
      std::this_thread::sleep_for(redrawEvery);
    }
  }
  workers.clear();
  report.done();
}

Status makeFolders(const Job& job) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(job.path).parent_path(), ec);
  if (ec)
    return fail(goSprintf("mkdir %s: %s", std::filesystem::path(job.path).parent_path().string(),
                          ec.message()));
  return {};
}

}  // namespace

int runsEvidenceAll(Context& ctx, const std::string& id, const std::optional<std::string>& scenario,
                    std::string dir, const dlOpts& opts) {
  if (!checkRunId(ctx, id)) return 1;
  auto access = portal(ctx);
  if (!access) return failWith(ctx.io, allPrefix, access.error());
  detailAnswer detail;
  if (auto st = callInto(ctx, "GET", "/api/runs/" + id + "/detail", std::nullopt, detail); !st) {
    return failWith(ctx.io, allPrefix, st.error());
  }
  if (scenario && !knownScenario(detail, *scenario)) {
    errf(ctx, "%s run #%s has no scenario %s\n", allPrefix, id, goQuote(*scenario));
    return 1;
  }
  if (dir.empty()) dir = "run-" + id;
  Listed listed;
  auto jobs = plan(detail, scenario, dir, access->base, id, listed);
  if (jobs.empty()) {
    errf(ctx, "morvend: run #%s has no evidence files%s\n", id,
         scenario ? " of scenario " + *scenario : "");
    return 0;
  }

  int64_t total = 0;
  std::vector<Job*> runnable;
  for (auto& j : jobs) {
    if (!j->error) {
      if (auto st = makeFolders(*j); !st) j->error = st.error().text;
    }
    if (j->error) continue;
    total += j->file.size;
    runnable.push_back(j.get());
  }
  EvidenceReport report(ctx, goSprintf("run #%v evidence", id), total);
  for (auto& j : jobs) {
    if (j->error) report.failed(j->shown, *j->error);
  }
  fetchAll(ctx, runnable, access->token, opts, report);

  std::vector<std::string> failed;
  size_t skipped = 0;
  for (const auto& j : jobs) {
    if (j->error) failed.push_back(j->shown);
    skipped += j->skipped;
  }
  if (!failed.empty()) {
    errf(ctx, "%s %d of %d files failed: %s\n", allPrefix, failed.size(), jobs.size(),
         join(failed, ", "));
    return 1;
  }
  errf(ctx, "%s: %d files, %d fetched, %d already here (all verified)\n", escapeUnprintable(dir),
       jobs.size(), jobs.size() - skipped, skipped);
  return 0;
}

}  // namespace morvend
