/*
 * Shows or changes the lab settings of one host or one storage, and fetches host or disk history.
 * labSet reads the whole lab from the portal and finds the record by node name, or by node and
 * storage name. It builds a fresh object from those names and the settable keys, then either
 * prints it or applies key=value words to it and PUTs it to the record's settings path. labHistory
 * picks a history path from the kind and a range flag and prints the answer with its keys sorted.
 */
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/go_value.hpp"
#include "cli/output.hpp"
#include "cli/set_fields.hpp"
#include "lab/lab.hpp"
#include "portal/client.hpp"

namespace morvend {

namespace {

bool textIs(const Json& record, const std::string& key, const std::string& want) {
  const Json* v = member(record, key);
  return v != nullptr && v->is_string() && v->get<std::string>() == want;
}

// The last record of the list whose keys hold the wanted texts.
const Json* findRecord(const Json& list,
                       const std::vector<std::pair<std::string, std::string>>& match) {
  const Json* found = nullptr;
  // A list that is not an array matches nothing.
  if (!list.is_array()) return found;
  for (const auto& r : list) {
    bool all = true;
    for (const auto& [k, v] : match) all = all && textIs(r, k, v);
    // Keeps going after a match, so when several records match, the last one wins.
    if (all) found = &r;
  }
  return found;
}

struct Target {
  std::vector<std::pair<std::string, std::string>> match;  // the record's names
  std::string path;
  std::vector<std::string> settable;
  Words settings;
};

// Splits the words into the record's name words and the key=value settings after them; a kind
// other than host or storage, or too few words, gives none.
std::optional<Target> target(const std::string& kind, const Words& words) {
  if (kind == "host" && !words.empty()) {
    return Target{{{"node", words[0]}},
                  "/api/settings/hosts/" + pathEscape(words[0]),
                  {"usable", "max_ram_pct", "ram_floor_gb"},
                  Words(words.begin() + 1, words.end())};
  }
  if (kind == "storage" && words.size() >= 2) {
    return Target{{{"node", words[0]}, {"storage", words[1]}},
                  "/api/settings/storages/" + pathEscape(words[0]) + "/" + pathEscape(words[1]),
                  {"usable", "class", "max_pct", "floor_gb"},
                  Words(words.begin() + 2, words.end())};
  }
  return std::nullopt;
}

}  // namespace

int labSet(Context& ctx, const std::string& kind, const Words& words) {
  Json lab;
  // The lab is fetched before the words are checked, so a portal failure is reported ahead of a
  // usage error.
  if (auto st = call(ctx, "GET", "/api/lab", std::nullopt, &lab); !st)
    return failWith(ctx.io, "morvend lab:", st.error());
  auto t = target(kind, words);
  if (!t) {
    err(ctx,
        "usage: morvend lab host <node> [key=value...] | lab storage <node> <storage> "
        "[key=value...]\n");
    return 2;
  }
  const Json* list = member(lab, kind == "host" ? "hosts" : "storages");
  const Json* record = list ? findRecord(*list, t->match) : nullptr;
  if (!record) {
    errf(ctx, "morvend lab: no such %s\n", kind);
    return 1;
  }
  Json object = Json::object();
  for (const auto& [k, v] : t->match) object[k] = v;
  for (const auto& k : t->settable) {
    const Json* v = member(*record, k);
    // A settable key the record lacks is sent as null rather than left out of the object.
    object[k] = v ? *v : Json(nullptr);
  }
  if (t->settings.empty()) {
    printJSON(ctx.io, sortKeys(object));
    return 0;
  }
  // Bad key=value words exit 2, like a usage error, while a failed PUT exits 1.
  if (auto st = setFields(object, t->settings, t->settable); !st) {
    errf(ctx, "morvend lab %s: %s\n", kind, st.error().text);
    return 2;
  }
  Json answer;
  if (auto st = call(ctx, "PUT", t->path, object, &answer); !st) {
    errf(ctx, "morvend lab %s: %s\n", kind, st.error().text);
    return 1;
  }
  printJSON(ctx.io, sortKeys(answer));
  return 0;
}

int labHistory(Context& ctx, const std::string& kind, const Words& words) {
  auto [day, a] = hasFlag(words, "--24h");
  // --7d is looked for among the words --24h left. Disks heed only --7d and hosts only --24h, and
  // the other flag is ignored; hosts default to a 1h range and disks to no range at all.
  auto [week, b] = hasFlag(a, "--7d");
  std::string path;
  if (kind == "disks") {
    path = week ? "/api/disks/history?range=7d" : "/api/disks/history";
  } else {
    path = day ? "/api/hosts/history?range=24h" : "/api/hosts/history?range=1h";
  }
  Json answer;
  if (auto st = call(ctx, "GET", path, std::nullopt, &answer); !st)
    return failWith(ctx.io, "morvend lab:", st.error());
  printJSON(ctx.io, sortKeys(answer));
  return 0;
}

}  // namespace morvend
