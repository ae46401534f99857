#include "cli/usage.hpp"

namespace morvend {

// clang-format off
const std::string_view usageText = R"USAGE(morvend: build-test-release pipeline and test lab

usage:
  morvend version
  morvend validate [morvend.yaml]     check a project file (design §7)
  morvend schema                      the project file's JSON Schema, for editors
  morvend help <command words>        that command's section of the manual (e.g. morvend help runs wait)

from a dev session or an agent (token in ~/.config/morvend/token; manual: docs/morvend-cli.md):
  morvend runs list | start <project> [ref] [--version v] [--only a,b | --full] [--hold 30m]
  morvend runs rerun <id> [--mode all|failed|from-failed] [--only a,b] [--ref r] [--hold 30m]
  morvend runs show <id> | wait <id> | watch <id> | results <id> [--json] | evidence <id> <scenario> <file>
  morvend runs explain <id> | grep <id> <regexp> [--scenario s] [-C n] [--evidence] | diff <from> <to> | wait <id> --events
  morvend runs vms <id> | pauses <id> | decide <id> <scenario> continue|stop | cancel <id>
  morvend runs exec <id> <vm> -- <cmd> | console <id> <vm> | retry <id> <scenario> [--step s] [--ref r]
  morvend runs ports <id> <vm> | web <id> <vm> <port> [--https]
                                      a test VM's web ports; a one-time link to one (admins)
  morvend projects list | show <name> [--json] | refresh <name> | quota <name> [test.vms=6 internet=100 ...]
  morvend projects members <name> [add <login> | remove <login>] | permit <name> <vlans|internet|nin> on|off
  morvend orgs list | show <org> | create <org> [name] | quota <org> [test.vms=20 ...] | permit <org> <perm> on|off
  morvend orgs members <org> [add <login> [--admin] | remove <login>]
  morvend mcp [--read-only]           the CLI as an MCP server (stdio) for agents: {"command": "morvend", "args": ["mcp"]}
  morvend lsp [--stdio]               a language server (stdio) for editors: morvend.yaml's problems as you type, hover, completion
  morvend users list [--json] | remove <login>   everyone who logged in (admins); remove an account (super admins, a manage token)
  morvend orgs invite <org> <email> [--admin] [--projects a,b] | invitations <org> [revoke <id>] | support <org> always|grant [--days N]
  morvend projects release <name> [--images "glob ..."] [--runs "a,b"]
  morvend projects gate <name> <tag> [--start | --rerun-failed | --continue | --stop] [--wait | --wait-stage fast] | create <name> <owner/repo> [ref] [--org o] (org admins)
  morvend projects upload <project> <tag> <file>...
                                      a release's files from a build host next to the lab (checked against its SHA256SUMS)
  morvend usage [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--json]   every project's use: credits, booked vs used, traffic, storage (admins; default this month)
  morvend images import <project> <release-tag> <asset>
  morvend lab [--all] [--json]        hosts (RAM, CPU, IO pressure), storages, morvend's VMs
  morvend lab host <node> [usable=true max_ram_pct=80 ram_floor_gb=8]
  morvend lab storage <node> <storage> [usable=true class=fast max_pct=80 floor_gb=50]
                                      a host's or storage's lab settings (admins: set them)
  morvend lab history [--24h] | disks [--7d] | drain on|off
  morvend settings [set key=value...] the global settings (caps, pause time, keep periods; admins set)
  morvend support list|new|show|reply|wait ...   a project's support threads (morvend support: all of it)

inside a run (the runner):
  morvend env                         the run's data: commit, scenario, kestrins
  morvend step start <name> [--vms a,b] [--on-fail continue|stop-scenario|stop-run|pause]
  morvend step end <name> PASS|FAIL   prints what to do next: continue, stop or pause
  morvend wait-decision               after pause: waits for the portal, prints continue or stop
  morvend check <name> PASS|FAIL|INFO|TIMEOUT [reason...] [--step s] [--ms n]
  morvend bench <name> <value> [unit] [--step s]
  morvend secret <name>               a project secret named in runner.secrets
  morvend evidence <file> [name]      keep a file with the scenario's evidence
  morvend cache save <key> <path>... | restore <key> [dir] [--or-newest <prefix>] | list | drop <key>
                                      the project's runner cache (exit 3: no entry)
  morvend vm <name> start|stop|reset|shutdown
                                      power a kestrin of this scenario (stop, reset: hard)
  morvend vm <name> screenshot <file.png> | key <ctrl-alt-f7>
                                      its screen as PNG; a key combination (QEMU key names)
  morvend release-asset <tag> <file> [-o out]
                                      a release file of this project (checked by SHA256SUMS)

portal only: permissions, support access grants, tokens, admins, project secrets
)USAGE";
// clang-format on

}  // namespace morvend
