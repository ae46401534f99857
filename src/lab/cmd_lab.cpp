/*
 * Runs `morvend lab`: the drain, host, storage, history and disks sub-commands go to their
 * handlers, and anything else shows the lab view. The view reads /api/lab into typed rows for a
 * table or, with --json, into raw lists passed on as received. Both forms add each node's latest
 * load sample from the last hour of host history. Each struct's fields() pairs its members with
 * JSON keys.
 */
#include <algorithm>
#include <map>

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/sub_command.hpp"
#include "cli/text.hpp"
#include "lab/lab.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

// One host row of /api/lab; its _mb figures pass through gb() for display.
struct apiLabHost {
  std::string node;
  bool usable = false;
  bool online = false;
  int64_t total_mb = 0;
  int64_t used_mb = 0;
  int64_t test_mb = 0;
  int64_t test_max_mb = 0;

  static constexpr auto fields() {
    return std::tuple{field("node", &apiLabHost::node),
                      field("usable", &apiLabHost::usable),
                      field("online", &apiLabHost::online),
                      field("total_mb", &apiLabHost::total_mb),
                      field("used_mb", &apiLabHost::used_mb),
                      field("test_mb", &apiLabHost::test_mb),
                      field("test_max_mb", &apiLabHost::test_max_mb)};
  }
};

// One storage row; class_ holds the key "class", which is a C++ keyword.
struct apiLabStorage {
  std::string node;
  std::string storage;
  bool usable = false;
  std::string class_;
  int64_t total_gb = 0;
  int64_t free_gb = 0;
  int64_t test_alloc_gb = 0;
  int64_t test_max_gb = 0;

  static constexpr auto fields() {
    return std::tuple{field("node", &apiLabStorage::node),
                      field("storage", &apiLabStorage::storage),
                      field("usable", &apiLabStorage::usable),
                      field("class", &apiLabStorage::class_),
                      field("total_gb", &apiLabStorage::total_gb),
                      field("free_gb", &apiLabStorage::free_gb),
                      field("test_alloc_gb", &apiLabStorage::test_alloc_gb),
                      field("test_max_gb", &apiLabStorage::test_max_gb)};
  }
};

// One VM of the lab; kind is what the summary line counts by.
struct apiLabVM {
  int64_t id = 0;
  std::string name;
  std::string node;
  std::string status;
  std::string kind;
  std::string run;
  int64_t mem_mb = 0;
  int64_t disk_gb = 0;

  static constexpr auto fields() {
    return std::tuple{field("id", &apiLabVM::id),         field("name", &apiLabVM::name),
                      field("node", &apiLabVM::node),     field("status", &apiLabVM::status),
                      field("kind", &apiLabVM::kind),     field("run", &apiLabVM::run),
                      field("mem_mb", &apiLabVM::mem_mb), field("disk_gb", &apiLabVM::disk_gb)};
  }
};

struct apiLab {
  std::vector<apiLabHost> hosts;
  std::vector<apiLabStorage> storages;
  std::vector<apiLabVM> vms;

  static constexpr auto fields() {
    return std::tuple{field("hosts", &apiLab::hosts), field("storages", &apiLab::storages),
                      field("vms", &apiLab::vms)};
  }
};

// The same three lists for `--json`, as the portal sent them: its keys,
// its numbers, a list it left out or sent as null.
struct apiLabLists {
  RawJson hosts;
  RawJson storages;
  RawJson vms;

  static constexpr auto fields() {
    return std::tuple{field("hosts", &apiLabLists::hosts),
                      field("storages", &apiLabLists::storages), field("vms", &apiLabLists::vms)};
  }
};

// One history sample; cpu, mem and io fill the CPU, MEM and IO PSI columns as percentages.
struct apiPoint {
  std::string t;
  double cpu = 0;
  double mem = 0;
  double io = 0;
  double net = 0;
  double disk_w = 0;

  static constexpr auto fields() {
    return std::tuple{field("t", &apiPoint::t),     field("cpu", &apiPoint::cpu),
                      field("mem", &apiPoint::mem), field("io", &apiPoint::io),
                      field("net", &apiPoint::net), field("disk_w", &apiPoint::disk_w)};
  }
};

// Each node's latest sample of the last hour; none when the history cannot
// be read, which only leaves the load columns at 0.
std::map<std::string, apiPoint> currentSamples(Context& ctx) {
  // Each node's samples are keyed by node name, and the last one received is taken as the latest.
  std::map<std::string, std::vector<apiPoint>> history;
  // A failed read gives an empty map, so the view still prints.
  if (!callInto(ctx, "GET", "/api/hosts/history?range=1h", std::nullopt, history)) return {};
  std::map<std::string, apiPoint> now;
  for (const auto& [node, points] : history) {
    // A node with no samples gets no entry, and printLab then shows zeros for it.
    if (!points.empty()) now[node] = points.back();
  }
  return now;
}

// Offline wins over usable; a host that is online but not usable shows as unused.
std::string hostState(const apiLabHost& h) {
  if (!h.online) return "offline";
  return h.usable ? "online" : "unused";
}

std::string gbPair(int64_t a, int64_t b) {
  return goSprintf("%.0f/%.0f GB", gb(static_cast<double>(a)), gb(static_cast<double>(b)));
}

std::string vmsByKind(const std::vector<apiLabVM>& vms) {
  std::map<std::string, int> counts;
  for (const auto& vm : vms) ++counts[vm.kind];
  std::vector<std::string> pieces;
  pieces.reserve(counts.size());
  for (const auto& [kind, n] : counts) pieces.push_back(goSprintf("%v %s", n, kind));
  // The sort is on the text, so the count's digits lead: "10 test" comes before "2 build".
  std::sort(pieces.begin(), pieces.end());
  return pieces.empty() ? "-" : join(pieces, ", ");
}

void printLab(Context& ctx, const apiLab& lab, const std::map<std::string, apiPoint>& now,
              bool all) {
  // The header widths match the row format: %5.0f%% makes six characters under %6s, and %7.1f%%
  // makes eight under %8s.
  outf(ctx, "%-8s %-7s %-17s %-17s %6s %6s %8s\n", "HOST", "STATE", "RAM USED/TOTAL", "TESTS/LIMIT",
       "CPU", "MEM", "IO PSI");
  for (const auto& h : lab.hosts) {
    auto it = now.find(h.node);
    // A host with no sample prints 0 in the load columns.
    apiPoint p = it == now.end() ? apiPoint{} : it->second;
    outf(ctx, "%-8s %-7s %-17s %-17s %5.0f%% %5.0f%% %7.1f%%\n", h.node, hostState(h),
         gbPair(h.used_mb, h.total_mb), gbPair(h.test_mb, h.test_max_mb), p.cpu, p.mem, p.io);
  }
  out(ctx, "\n");
  outf(ctx, "%-8s %-14s %-5s %-6s %-16s %s\n", "HOST", "STORAGE", "CLASS", "USE", "FREE/TOTAL",
       "TESTS/LIMIT");
  for (const auto& s : lab.storages) {
    // Storage sizes are already in GB and are printed as whole numbers, unlike the hosts' MB
    // figures.
    outf(ctx, "%-8s %-14s %-5s %-6s %-16s %s\n", s.node, s.storage, s.class_,
         s.usable ? "yes" : "no", goSprintf("%v/%v GB", s.free_gb, s.total_gb),
         goSprintf("%v/%v GB", s.test_alloc_gb, s.test_max_gb));
  }
  out(ctx, "\n");
  outf(ctx, "morvend VMs: %s\n", vmsByKind(lab.vms));
  // The per-VM list appears only with --all; the count line above it always prints.
  if (!all) return;
  for (const auto& vm : lab.vms) {
    outf(ctx, "  %-6d %-32s %-9s %-7s %-8s %5d MB %4d GB %s\n", vm.id, vm.name, vm.kind, vm.node,
         vm.status, vm.mem_mb, vm.disk_gb, vm.run);
  }
}

// The lists are read as RawJson, so the portal's keys and values are printed without passing
// through the typed structs, and "now" adds the per-node samples.
int labJson(Context& ctx) {
  apiLabLists lists;
  if (auto st = callInto(ctx, "GET", "/api/lab", std::nullopt, lists); !st)
    return failWith(ctx.io, "morvend lab:", st.error());
  Json view = Json::object();
  view["hosts"] = toJson(lists.hosts);
  // This read happens only after /api/lab succeeds; its failure leaves "now" empty instead of
  // failing the command.
  view["now"] = toJson(currentSamples(ctx));
  view["storages"] = toJson(lists.storages);
  view["vms"] = toJson(lists.vms);
  printJSON(ctx.io, view);
  return 0;
}

int labView(Context& ctx, const Words& words) {
  // Both switches are taken wherever they stand, and --json ignores --all.
  auto [json, afterJson] = hasFlag(words, "--json");
  auto [all, rest] = hasFlag(afterJson, "--all");
  if (json) return labJson(ctx);
  apiLab lab;
  if (auto st = callInto(ctx, "GET", "/api/lab", std::nullopt, lab); !st)
    return failWith(ctx.io, "morvend lab:", st.error());
  printLab(ctx, lab, currentSamples(ctx), all);
  return 0;
}

}  // namespace

int cmdLab(Context& ctx, const Words& words) {
  // The table is built once; every entry accepts any words after its name and leaves checking them
  // to its handler.
  static const SubCommand subCommands[] = {
      {"drain", anyArgs, labDrain},
      {"host", anyArgs, [](Context& ctx, const Words& a) { return labSet(ctx, "host", a); }},
      {"storage", anyArgs, [](Context& ctx, const Words& a) { return labSet(ctx, "storage", a); }},
      {"history", anyArgs,
       [](Context& ctx, const Words& a) { return labHistory(ctx, "history", a); }},
      {"disks", anyArgs, [](Context& ctx, const Words& a) { return labHistory(ctx, "disks", a); }},
  };
  // No words, or a first word that names no entry, falls through to the view, so both `lab` and
  // `lab --all` reach labView.
  if (auto code = runSubCommand(ctx, subCommands, words)) return *code;
  // Anything else is the view's own switches.
  return labView(ctx, words);
}

}  // namespace morvend
