/*
 * Reports resource use as credits, runs and RAM and CPU use against what was booked, plus traffic
 * and stored bytes. projectsUsage GETs one project's report for a number of days and prints a
 * month summary, a table per day and, when present, the scenario sizes. cmdUsage GETs a report
 * over a --from/--to period and prints one row per project with a credit total. The structs mirror
 * the JSON through their fields() tables. usageDay serves as a day row, the month total and a
 * project row. pct, gbs and stored format every table.
 */
#include "projects/usage.hpp"

#include <charconv>
#include <map>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

// Byte counts are raw bytes; the _h, _core_h, _mem_gbh and _gbh fields are hour-based totals as
// the portal sends them.
struct usageDay {
  std::string day;
  std::string project;
  double credit_h = 0;
  double booked_core_h = 0;
  double booked_mem_gbh = 0;
  double used_core_h = 0;
  double used_mem_gbh = 0;
  double disk_gbh = 0;
  int64_t runs = 0;
  int64_t net_bytes = 0;
  int64_t internet_bytes = 0;
  int64_t disk_io_bytes = 0;
  int64_t evidence_bytes = 0;
  int64_t checkpoint_bytes = 0;
  int64_t image_bytes = 0;

  static constexpr auto fields() {
    return std::tuple{
        field("day", &usageDay::day),
        field("project", &usageDay::project),
        field("credit_h", &usageDay::credit_h),
        field("booked_core_h", &usageDay::booked_core_h),
        field("booked_mem_gbh", &usageDay::booked_mem_gbh),
        field("used_core_h", &usageDay::used_core_h),
        field("used_mem_gbh", &usageDay::used_mem_gbh),
        field("disk_gbh", &usageDay::disk_gbh),
        field("runs", &usageDay::runs),
        field("net_bytes", &usageDay::net_bytes),
        field("internet_bytes", &usageDay::internet_bytes),
        field("disk_io_bytes", &usageDay::disk_io_bytes),
        field("evidence_bytes", &usageDay::evidence_bytes),
        field("checkpoint_bytes", &usageDay::checkpoint_bytes),
        field("image_bytes", &usageDay::image_bytes),
    };
  }
};

// For one scenario role: the booked RAM and cores, the peak seen and the suggested sizes; zero
// suggestions are left out when printing.
struct scenarioSize {
  std::string scenario;
  std::string role;
  std::string kind;
  int64_t vms = 0;
  double booked_mem_gb = 0;
  double peak_mem_gb = 0;
  int64_t booked_cores = 0;
  double peak_cores = 0;
  double suggest_mem_gb = 0;
  int64_t suggest_cores = 0;

  static constexpr auto fields() {
    return std::tuple{
        field("scenario", &scenarioSize::scenario),
        field("role", &scenarioSize::role),
        field("kind", &scenarioSize::kind),
        field("vms", &scenarioSize::vms),
        field("booked_mem_gb", &scenarioSize::booked_mem_gb),
        field("peak_mem_gb", &scenarioSize::peak_mem_gb),
        field("booked_cores", &scenarioSize::booked_cores),
        field("peak_cores", &scenarioSize::peak_cores),
        field("suggest_mem_gb", &scenarioSize::suggest_mem_gb),
        field("suggest_cores", &scenarioSize::suggest_cores),
    };
  }
};

// days holds one usageDay per day, month the running total since month_start, and sizes the
// scenario rows.
struct projectUsageReport {
  std::vector<usageDay> days;
  usageDay month;
  std::string month_start;
  std::vector<scenarioSize> sizes;

  static constexpr auto fields() {
    return std::tuple{
        field("days", &projectUsageReport::days),
        field("month", &projectUsageReport::month),
        field("month_start", &projectUsageReport::month_start),
        field("sizes", &projectUsageReport::sizes),
    };
  }
};

struct usageReport {
  std::string from;
  std::string to;
  std::vector<usageDay> projects;

  static constexpr auto fields() {
    return std::tuple{
        field("from", &usageReport::from),
        field("to", &usageReport::to),
        field("projects", &usageReport::projects),
    };
  }
};

// A booking of 0 or less gives "-" instead of dividing by zero; used 3 of booked 4 gives "75%".
std::string pct(double used, double booked) {
  if (booked <= 0) return "-";
  return goSprintf("%.0f%%", used / booked * 100);
}

std::string gbs(int64_t bytes) {
  // Divides by 1073741824, so GB here means GiB: 1610612736 bytes prints as "1.5".
  return goSprintf("%.1f", static_cast<double>(bytes) / 1073741824.0);
}

int64_t stored(const usageDay& d) {
  // The stored column is evidence, checkpoint and image bytes together.
  return d.evidence_bytes + d.checkpoint_bytes + d.image_bytes;
}

// A decimal integer filling the whole word, as --days takes it; 0 otherwise.
int64_t daysOf(std::string_view word) {
  // One sign only: "+-7" is not a number.
  if (word.starts_with('+') && !word.substr(1).starts_with('-')) word.remove_prefix(1);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // "7d", an empty word and an overflow all give 0, and 0 is then sent as days=0; "-5" passes
  // through as -5.
  return ec == std::errc() && p == word.data() + word.size() ? n : 0;
}

std::string suggestion(const scenarioSize& s) {
  std::vector<std::string> parts;
  if (s.suggest_mem_gb > 0) parts.push_back(goSprintf("memory %.1f GB", s.suggest_mem_gb));
  // With no positive memory and no core suggestion, the result is empty and the column stays
  // blank.
  if (s.suggest_cores >= 1) parts.push_back(goSprintf("cores %d", s.suggest_cores));
  return join(parts, ", ");
}

void printProjectReport(Context& ctx, const projectUsageReport& r) {
  const usageDay& m = r.month;
  outf(ctx,
       "since %s: %.0f credits, %d runs; RAM used %s of booked, CPU %s; internet %s GB; stored %s "
       "GB\n",
       r.month_start, m.credit_h, m.runs, pct(m.used_mem_gbh, m.booked_mem_gbh),
       pct(m.used_core_h, m.booked_core_h), gbs(m.internet_bytes), gbs(stored(m)));
  outf(ctx, "\n%-10s %8s %5s %9s %9s %8s %8s\n", "day", "credits", "runs", "RAM used", "CPU used",
       "net GB", "stored");
  for (const auto& d : r.days) {
    outf(ctx, "%-10s %8.1f %5d %9s %9s %8s %8s\n", d.day, d.credit_h, d.runs,
         pct(d.used_mem_gbh, d.booked_mem_gbh), pct(d.used_core_h, d.booked_core_h),
         gbs(d.net_bytes), gbs(stored(d)));
  }
  // With no sizes, the scenario table and its heading are left out.
  if (r.sizes.empty()) return;
  outf(ctx,
       "\nscenario sizes, last 14 days (peak = highest use seen; a suggestion is the peak + 30%%, "
       "after 3+ VMs):\n");
  outf(ctx, "%-28s %-10s %4s %16s %14s  %s\n", "scenario", "role", "VMs", "RAM peak/booked",
       "CPU peak/booked", "suggest");
  for (const auto& s : r.sizes) {
    // Peak cores are fractional while booked cores are whole, hence %7.1f against %-6d.
    outf(ctx, "%-28s %-10s %4d %7.1f/%-6.1fGB %7.1f/%-6d  %s\n", s.scenario, s.role, s.vms,
         s.peak_mem_gb, s.booked_mem_gb, s.peak_cores, s.booked_cores, suggestion(s));
  }
}

}  // namespace

int projectsUsage(Context& ctx, const Words& words) {
  // --json may stand anywhere; w holds the other words.
  auto [json, w] = hasFlag(words, "--json");
  int64_t days = 30;
  std::string project;
  // Days defaults to 30. Only the first word that is not --days plus its value becomes the
  // project, and later words are ignored.
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == "--days" && i + 1 < w.size()) {
      days = daysOf(w[++i]);
    } else if (project.empty()) {
      project = w[i];
    }
  }
  if (project.empty()) {
    err(ctx, "usage: morvend projects usage <project> [--days N] [--json]\n");
    return 2;
  }
  projectUsageReport report;
  // The project name is path-escaped; days goes in as a decimal, negative values included.
  std::string path = "/api/projects/" + pathEscape(project) + "/usage?days=" + std::to_string(days);
  if (auto st = callInto(ctx, "GET", path, std::nullopt, report); !st) {
    return failWith(ctx.io, "morvend projects usage:", st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(report));
    return 0;
  }
  printProjectReport(ctx, report);
  return 0;
}

int cmdUsage(Context& ctx, const Words& words) {
  auto [json, w] = hasFlag(words, "--json");
  std::map<std::string, std::string> query;
  // Words are read as pairs, and each pair must start with --from or --to.
  for (size_t i = 0; i + 1 < w.size(); i += 2) {
    if (w[i] != "--from" && w[i] != "--to") {
      err(ctx,
          "usage: morvend usage [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]   every project's "
          "use (admins; "
          "default this month)\n");
      return 2;
    }
    // substr(2) drops the "--", so the query keys are "from" and "to"; a repeated flag keeps its
    // last value.
    query[w[i].substr(2)] = w[i + 1];
  }
  usageReport report;
  if (auto st =
          callInto(ctx, "GET", "/api/usage/report?" + encodeQuery(query), std::nullopt, report);
      !st) {
    return failWith(ctx.io, "morvend usage:", st.error());
  }
  if (json) {
    printJSON(ctx.io, toJson(report));
    return 0;
  }
  outf(ctx, "%s to %s (credits as set in the global settings, Billing)\n\n", report.from,
       report.to);
  outf(ctx, "%-20s %9s %5s %9s %9s %10s %11s %10s\n", "project", "credits", "runs", "RAM used",
       "CPU used", "disk GBh", "internet GB", "stored GB");
  double total = 0;
  // The total adds up credit_h over every printed row.
  for (const auto& p : report.projects) {
    outf(ctx, "%-20s %9.0f %5d %9s %9s %10.0f %11s %10s\n", p.project, p.credit_h, p.runs,
         pct(p.used_mem_gbh, p.booked_mem_gbh), pct(p.used_core_h, p.booked_core_h), p.disk_gbh,
         gbs(p.internet_bytes), gbs(stored(p)));
    total += p.credit_h;
  }
  outf(ctx, "%-20s %9.0f\n", "total", total);
  return 0;
}

}  // namespace morvend
