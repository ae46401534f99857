// Black-box: every table of the program pads its %-Ns columns by runes, so a
// name in Japanese, with a combining accent or with an emoji takes as many
// blanks of padding as it has code points fewer than the column, whatever its
// width on screen: the later columns stay where the portal's own tools put
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness/run.hpp"

using namespace morvend_test;

namespace {

// Three runes, six screen columns.
const std::string W = "\u65e5\u672c\u8a9e";
// Five runes: the accent is a rune of its own after the e.
const std::string C = "Cafe\u0301";
// Three runes, four screen columns.
const std::string E = "\U0001F680go";

// One command, the answers the portal double gives it, and the lines its table must print with W,
// C and E in its columns.
struct TableCase {
  std::string name;
  std::vector<std::string> args;
  // Each pair answers a GET of that exact target, query string included where the command sends
  // one.
  std::vector<std::pair<std::string, std::string>> answers;  // GET target, JSON body
  // Each is matched as a whole line, so the blanks after a last padded column count too.
  std::vector<std::string> lines;                            // whole lines of stdout
};

// Derived from PortalTest for the portal member and run used below.
class WideColumns : public PortalTest {};

// Padding by runes: W has three runes and takes as many blanks as a three-letter ASCII name would,
// though it spans six screen columns; E also has three runes on four columns, and C has five runes
// on four columns.
TEST_F(WideColumns, EveryTablePadsByRunes) {
  const TableCase cases[] = {
      {"runs list",
       {"runs", "list"},
       {{"/api/runs",
         R"({"runs": [{"id": 7, "status": "passed", "kind": "\u65e5\u672c\u8a9e", "args": "Cafe\u0301 main", "started_by": "\ud83d\ude80go"}]})"}},
       {"#7     passed             " + W + "          " + C + " main                         " +
        E}},
      {"runs vms",
       {"runs", "vms", "5"},
       {{"/api/runs/5", R"({"id": 5, "status": "running"})"},
        {"/api/runs/5/detail",
         R"({"vms": [{"scenario": "\u65e5\u672c\u8a9e", "name": "Cafe\u0301", "kind": "kestrin", "vmid": 101, "node": "\ud83d\ude80go", "ip": "10.0.0.2", "lease_after_s": 3}]})"}},
       {W + "          " + C + "                          kestrin   " + E +
        "     101    10.0.0.2        3s        live"}},
      {"projects list",
       {"projects", "list"},
       {{"/api/projects",
         R"([{"name": "\u65e5\u672c\u8a9e", "repo": "Cafe\u0301/r", "ref": "\ud83d\ude80go"}])"}},
       {W + "              " + C + "/r                      " + E + "        ok"}},
      {"projects show",
       {"projects", "show", "p"},
       {{"/api/projects/p",
         R"({"name": "p", "releases": [{"tag": "Cafe\u0301"}], "templates": [{"name": "\u65e5\u672c\u8a9e", "node": "\ud83d\ude80go", "vmid": 9}]})"}},
       {"release " + C + "          images: -",
        "template " + W + "                            " + E + "/9"}},
      {"projects members",
       {"projects", "members", "p"},
       {{"/api/projects/p/members",
         R"([{"login": "\u65e5\u672c\u8a9e", "role": "\ud83d\ude80go", "added_by": "ana", "added_at": "2026-11-03T21:40:00Z"}])"}},
       {W + "                      " + E + "     added 2026-11-03 21:40 by ana"}},
      {"projects secret list",
       {"projects", "secret", "list", "p"},
       {{"/api/projects/p/secrets",
         R"([{"name": "\u65e5\u672c\u8a9e", "size": 12, "updated_by": "\ud83d\ude80go", "updated_at": "2026-11-03T21:40:00Z"}])"}},
       {W + "                               12 bytes  2026-11-03 21:40  " + E}},
      {"projects usage",
       {"projects", "usage", "p"},
       {{"/api/projects/p/usage?days=30",
         R"({"month_start": "2026-11-01", "sizes": [{"scenario": "\u65e5\u672c\u8a9e", "role": "\ud83d\ude80go", "vms": 1}]})"}},
       {W + "                          " + E + "           1     0.0/0.0   GB     0.0/0       "}},
      {"orgs list",
       {"orgs", "list"},
       {{"/api/orgs",
         R"([{"name": "\u65e5\u672c\u8a9e", "display_name": "\ud83d\ude80go", "role": "Cafe\u0301"}])"}},
       {W + "              " + E + "                      " + C +
        "   0 project(s)  quota: no limit  permissions: -"}},
      {"orgs show",
       {"orgs", "show", "x"},
       {{"/api/orgs/x",
         R"({"name": "x", "projects": [{"name": "\u65e5\u672c\u8a9e", "repo": "\ud83d\ude80go", "members": 2}], "members": [{"login": "Cafe\u0301", "role": "admin", "projects": ["\u65e5\u672c\u8a9e"]}]})"}},
       {"project " + W + "              " + E +
            "                          2 member(s)  quota: no limit  permissions: -",
        "person  " + C + "                        admin   " + W}},
      {"orgs members",
       {"orgs", "members", "y"},  // "x" answers the show case above: one double serves every case
       {{"/api/orgs/y",
         R"({"name": "x", "members": [{"login": "\u65e5\u672c\u8a9e", "role": "\ud83d\ude80go", "projects": ["Cafe\u0301"], "added_at": "2026-11-03T21:40:00Z", "added_by": "ana"}]})"}},
       {W + "                          " + E + "     " + C +
        "                          added 2026-11-03 by ana"}},
      {"orgs invitations",
       {"orgs", "invitations", "x"},
       {{"/api/orgs/x/invitations",
         R"([{"id": 4, "email": "\u65e5\u672c\u8a9e", "role": "\ud83d\ude80go", "projects": ["Cafe\u0301"], "state": "pending", "mailed": true, "invited_by": "ana", "created_at": "2026-11-03T21:40:00Z"}])"}},
       {"#4    " + W + "                            " + E + "    " + C +
        "                pending                  by ana 2026-11-03"}},
      {"users list",
       {"users", "list"},
       {{"/api/users",
         R"([{"login": "\u65e5\u672c\u8a9e", "email": "\ud83d\ude80go", "orgs": {"Cafe\u0301": "admin"}}])"}},
       {W + "                            -            " + C +
        ":admin                    last login never  " + E}},
      {"lab --all",
       {"lab", "--all"},
       {{"/api/lab",
         R"({"hosts": [{"node": "\u65e5\u672c\u8a9e", "online": true, "usable": true}], "storages": [{"node": "\u65e5\u672c\u8a9e", "storage": "Cafe\u0301", "class": "\ud83d\ude80go", "usable": true}], "vms": [{"id": 1, "name": "Cafe\u0301", "kind": "\ud83d\ude80go", "node": "\u65e5\u672c\u8a9e", "status": "running"}]})"}},
       {W + "      online  0/0 GB            0/0 GB                0%     0%     0.0%",
        W + "      " + C + "          " + E + "   yes    0/0 GB           0/0 GB",
        "  1      " + C + "                            " + E + "       " + W +
            "     running      0 MB    0 GB "}},
      {"usage",
       {"usage"},
       {{"/api/usage/report?",
         R"({"from": "2026-11-01", "to": "2026-11-30", "projects": [{"project": "\u65e5\u672c\u8a9eCafe\u0301\ud83d\ude80go"}]})"}},
       {W + C + E +
        "                  0     0         -         -          0         0.0        0.0"}},
      {"support list",
       {"support", "list"},
       {{"/api/support?",
         R"([{"id": 3, "project": "\u65e5\u672c\u8a9e", "status": "Cafe\u0301", "updated_at": "2026-11-03T21:40:00Z", "title": "\ud83d\ude80go", "messages": 2, "last_kind": "reply"}])"}},
       {"#3     " + W + "          " + C + "       2026-11-03 21:40 " + E + " (2, last reply)"}},
      {"support incidents",
       {"support", "incidents"},
       {{"/api/incidents",
         R"([{"id": 1, "run_id": 7, "project": "p", "scenario": "\u65e5\u672c\u8a9e", "error": "x", "status": "\ud83d\ude80go", "created_at": "2026-11-03T21:40:00Z"}])"}},
       {"1     " + E + "      11-03 21:40 run #7 p/" + W + " retry -: x"}},
  };
  // Answers are added to the same double case after case and never cleared, so a target shared by
  // two cases must get one body.
  for (const auto& c : cases) {
    // Names the case in every failure reported from this iteration.
    SCOPED_TRACE(c.name);
    for (const auto& [target, body] : c.answers) {
      // Every answer is served with status 200 and a JSON content type.
      portal.on("GET", target, portal_double::text(body, 200, "application/json"));
    }
    auto r = run(c.args);
    // On a nonzero exit the stderr text is shown to tell why.
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto& line : c.lines) {
      // The newline put before the output lets the first line match as well, and the newlines on
      // both sides make any other padding fail instead of matching part of a line.
      EXPECT_THAT("\n" + r.out, ::testing::HasSubstr("\n" + line + "\n"));
    }
  }
}

}  // namespace
