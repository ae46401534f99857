// Template, hardware, scenario and checkpoint rules.
#include "project/net.hpp"
#include "project/validator.hpp"
#include "rules_support.hpp"

using namespace morvend::project;
using namespace project_test;

namespace {

// A template entry t with the given extra keys, in flow form.
Sections tmpl(const std::string& keys) {
  // Every entry carries image: t.img with the extra keys after it, so a case that adds template:
  // has both set. The text is a flow mapping, so the keys are comma-separated YAML pairs.
  return {{"templates", "\n  t: {image: t.img, " + keys + "}"}};
}

// The scenario s with the given keys (the template t exists).
Sections scen(const std::string& keys) {
  // fast: true and timeout: 5m are always present, so the rules for a missing fast scenario and a
  // missing timeout stay quiet and each case shows only what it adds. It follows that manual: true
  // given here meets fast as well.
  return {{"scenarios", "\n  s: {vms: [t], timeout: 5m, fast: true, " + keys + "}"}};
}

// Builds a flow list of n equal sizes, with the separator before every item but the first. For
// example, usbDisks(2, "64G") gives "usb_disks: [64G, 64G]".
std::string usbDisks(int n, const std::string& size) {
  std::string s = "usb_disks: [";
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + size;
  return s + "]";
}

// Each case is a name, the sections to put in the project file, and the problems expected, where
// {} means the file must pass. A MAC in colon form passes even in upper case, and only the dash
// form is refused. Firmware names are case-sensitive. watch: {console: off} is refused on a
// template but passes on a scenario (see the scenario table).
TEST(TemplateRules, Table) {
  // Boundaries are pinned from both sides. cores 64 passes and 65 fails. A single disk of 2048G
  // passes, while 2049G in disks fails, and so do 0G, lowercase 16g and 512M, since disks take
  // only G. Six 8G USB disks (48G) pass, and so does one 64G disk. Two 64G disks (128G) exceed the
  // 64G total, and seven disks exceed the count of six. The 23-digit size must still be reported
  // as over the 64G total.
  checkCases({
      {"both image and template",
       tmpl("template: deb"),
       {"templates.t: set exactly one of image (a built disk image) or template (a VM template)"}},
      {"neither",
       {{"templates", "\n  t: {cores: 2}"}},
       {"templates.t: set exactly one of image (a built disk image) or template (a VM template)"}},
      {"bad name",
       {{"templates", "\n  T: {image: x}"},
        {"scenarios", "\n  s: {vms: [T], timeout: 5m, fast: true}"}},
       {"templates.T: template name: lowercase letters, digits and dashes"}},
      {"macs",
       tmpl("macs: ['52:54:00:AB:CD:EF', 52-54-00-ab-cd-ef]"),
       {"templates.t.macs: MAC \"52-54-00-ab-cd-ef\": use aa:bb:cc:dd:ee:ff"}},
      {"firmware",
       tmpl("firmware: [bios, BIOS]"),
       {"templates.t.firmware: firmware \"BIOS\": use bios or uefi"}},
      {"cores 64 passes", tmpl("cores: 64"), {}},
      {"cores 65", tmpl("cores: 65"), {"templates.t.cores: cores: 1 to 64"}},
      {"cores -1", tmpl("cores: -1"), {"templates.t.cores: cores: 1 to 64"}},
      {"packages on an image",
       tmpl("packages: [curl, Bad]"),
       {"templates.t.packages: package \"Bad\": a Debian package name (lowercase letters, digits, "
        "+ - .)",
        "templates.t.packages: packages: only with template: (a VM template morvend builds them "
        "into), not image:"}},
      {"value vocabularies",
       tmpl("memory: 2T, cpu: '-x', machine: i440, nic: ne2k, disk: 16g"),
       {"templates.t.cpu: cpu: a Proxmox CPU type, e.g. host or x86-64-v2-AES",
        "templates.t.disk: disk: a size in G, e.g. 16G",
        "templates.t.machine: machine: use q35 or pc",
        "templates.t.memory: memory: e.g. 2048M or 2G",
        "templates.t.nic: nic: use virtio, e1000, e1000e, rtl8139 or vmxnet3"}},
      {"disk sizes",
       tmpl("disk: 2048G, disks: [1G, 2048G, 0G, 2049G, 16g, 512M]"),
       {"templates.t.disks: disk \"0G\": a size in G, e.g. 8G (1 to 2048)",
        "templates.t.disks: disk \"16g\": a size in G, e.g. 8G (1 to 2048)",
        "templates.t.disks: disk \"2049G\": a size in G, e.g. 8G (1 to 2048)",
        "templates.t.disks: disk \"512M\": a size in G, e.g. 8G (1 to 2048)"}},
      {"nine disks",
       tmpl("disks: [1G, 1G, 1G, 1G, 1G, 1G, 1G, 1G, 1G]"),
       {"templates.t.disks: disks: at most 8 extra disks"}},
      {"web",
       tmpl("web: [ui=http:8080, UI=http:8080, =http:80, ui=http:0]"),
       {"templates.t.web: web port \"http:0\": port 1 to 65535",
        "templates.t.web: web port name \"UI\": lowercase letters, digits and dashes"}},
      {"power", tmpl("power: on"), {"templates.t.power: power: morvend (default) or runner"}},
      {"power runner passes", tmpl("power: runner"), {}},
      {"devices",
       tmpl("boot_bus: nvme, audio: sb16, watchdog: x, devices: [megasas, floppy]"),
       {"templates.t.audio: audio: hda or ac97",
        "templates.t.boot_bus: boot_bus: scsi, sata, ide or virtio",
        "templates.t.devices: device \"floppy\": lsi53c895a, megasas or am53c974",
        "templates.t.watchdog: watchdog: i6300esb or ib700"}},
      {"smbios",
       tmpl("smbios: {uuid: not-a-uuid, serial: '', asset: x, family: ok}"),
       {"templates.t.smbios: smbios \"asset\": manufacturer, product, version, serial, sku, family "
        "or uuid",
        "templates.t.smbios: smbios serial: 1 to 64 characters",
        "templates.t.smbios: smbios uuid: 8-4-4-4-12 hex digits"}},
      {"board",
       tmpl("board: {sku: x, product: 'a b', asset: A-1.2_x}"),
       {"templates.t.board: board \"sku\": manufacturer, product, version, serial, asset or "
        "location",
        "templates.t.board: board product: letters, digits and . _ - (1 to 64)"}},
      {"six 8G usb disks", tmpl(usbDisks(6, "8G")), {}},
      {"one 64G usb disk", tmpl(usbDisks(1, "64G")), {}},
      {"two 64G usb disks",
       tmpl(usbDisks(2, "64G")),
       {"templates.t.usb_disks: usb_disks: at most 64G in all"}},
      {"seven usb disks", tmpl(usbDisks(7, "1G")), {"templates.t.usb_disks: usb_disks: at most 6"}},
      {"1T usb disk",
       tmpl("usb_disks: [1T, 99999999999999999999999G]"),
       {"templates.t.usb_disks: usb disk \"1T\": a size such as 512M or 8G",
        "templates.t.usb_disks: usb_disks: at most 64G in all"}},
      {"template watch off",
       tmpl("watch: {console: off}"),
       {"templates.t.watch.console: off is for a scenario (it switches a template's watch off)"}},
  });
}

// An empty mapping and an absent value for scenarios give the same problem. fast_only alone fills
// the fast stage. A scenario that is manual and also fast or fast_only gets one problem for each
// flag.
TEST(ScenarioRules, Table) {
  checkCases({
      {"no scenarios", {{"scenarios", " {}"}}, {"scenarios: at least one scenario is required"}},
      {"absent scenarios", {{"scenarios", ""}}, {"scenarios: at least one scenario is required"}},
      {"fast_only counts as fast",
       {{"scenarios", "\n  s: {vms: [t], timeout: 5m, fast_only: true}"}},
       {}},
      {"none fast",
       {{"scenarios", "\n  s: {vms: [t], timeout: 5m}"}},
       {"scenarios: no scenario is marked fast: the fast stage would be empty"}},
      {"manual with fast_only and fast",
       scen("manual: true, fast_only: true"),
       {"scenarios.s.manual: a scenario cannot be fast and manual (manual ones run only when "
        "named)",
        "scenarios.s.fast_only: a scenario cannot be fast_only and manual"}},
      {"vms",
       {{"scenarios",
         "\n  s: {vms: [], timeout: 5m, fast: true}\n  u: {vms: [t, x], timeout: 5m}"}},
       {"scenarios.s.vms: needs at least one VM (from templates)",
        "scenarios.u.vms: unknown template \"x\""}},
      {"bad name",
       {{"scenarios", "\n  S_1: {vms: [t], timeout: 5m, fast: true}"}},
       {"scenarios.S_1: scenario name: lowercase letters, digits and dashes"}},
      {"runner nets",
       scen("nets: [uplink, lan], runner_nets: [uplink, lan, wan]"),
       {"scenarios.s.runner_nets: runner_nets: \"wan\" is not in this scenario's nets",
        "scenarios.s.runner_nets: runner_nets: the runner is on the uplink already (runner_ip)"}},
      {"network not in nets",
       scen("nets: [lan], networks: {wan: {subnet: 1.2.3.4/8, vlans: true}}"),
       {"scenarios.s.networks: network \"wan\" is not in this scenario's nets"}},
      {"vlans on the uplink",
       scen("nets: [uplink], networks: {uplink: {vlans: true}}"),
       {"scenarios.s.networks.uplink.vlans: vlans: not on the uplink (an isolated net only)"}},
      {"same subnet twice in one scenario",
       scen("nets: [lan, wan, dmz], networks: {wan: {subnet: 10.1.0.0/24}, lan: {subnet: "
            "10.1.0.0/24}, "
            "dmz: {subnet: 10.1.0.0/24}}"),
       {"scenarios.s.networks.lan.subnet: subnet 10.1.0.0/24 is also used by dmz",
        "scenarios.s.networks.wan.subnet: subnet 10.1.0.0/24 is also used by lan"}},
      {"same subnet in two scenarios",
       {{"scenarios",
         "\n  a: {vms: [t], timeout: 5m, fast: true, nets: [lan], networks: {lan: {subnet: "
         "10.1.0.0/24}}}"
         "\n  b: {vms: [t], timeout: 5m, nets: [lan], networks: {lan: {subnet: 10.1.0.0/24}}}"}},
       {}},
      {"helper, paths, uplinks, on_fail, priority",
       scen("nets: [lan], helper: [lan, wan], paths: ['', src/**], uplinks: [internet, moon], "
            "on_fail: retry, "
            "priority: urgent"),
       {"scenarios.s.paths[0]: a path pattern: 1-200 characters, e.g. src/** or *.go",
        "scenarios.s.helper: helper net \"wan\" is not in this scenario's nets",
        "scenarios.s.on_fail: on_fail: use continue, stop-scenario, stop-run or pause",
        "scenarios.s.priority: priority: use low, normal or high",
        "scenarios.s.uplinks: uplink \"moon\": use internet, nin or none (a router without a way "
        "out)"}},
      {"timeouts",
       {{"scenarios",
         "\n  s: {vms: [t], timeout: 0s, fast: true}\n  u: {vms: [t], timeout: -5m}\n  v: {vms: "
         "[t]}"}},
       {"scenarios.s: timeout is required (e.g. 20m); a step without an end is marked LOST after "
        "it",
        "scenarios.u: timeout is required (e.g. 20m); a step without an end is marked LOST after "
        "it",
        "scenarios.v: timeout is required (e.g. 20m); a step without an end is marked LOST after "
        "it"}},
      {"after",
       {{"scenarios",
         "\n  a: {vms: [t], timeout: 5m, fast: true, after: [a, nope, b, c]}"
         "\n  b: {vms: [t], timeout: 5m, fast_only: true}\n  c: {vms: [t], timeout: 5m, fast: "
         "true}"}},
       {"scenarios.a.after: a scenario cannot wait for itself",
        "scenarios.a.after: fast scenario waits for \"b\", which is not fast",
        "scenarios.a.after: unknown scenario \"nope\""}},
      {"cycle",
       {{"scenarios",
         "\n  a: {vms: [t], timeout: 5m, fast: true, after: b}\n  b: {vms: [t], timeout: 5m, "
         "after: c}"
         "\n  c: {vms: [t], timeout: 5m, after: a}"}},
       {"scenarios: after: cycle a -> b -> c -> a",
        "scenarios.a.after: fast scenario waits for \"b\", which is not fast"}},
      {"fw_cfg for a role outside vms",
       scen("fw_cfg: {t: {opt/ok: x}, other: {bad: y}}"),
       {"scenarios.s.fw_cfg.other: fw_cfg for \"other\": not in this scenario's vms",
        "scenarios.s.fw_cfg.other: fw_cfg name \"bad\": opt/ then lowercase letters, digits and / "
        ". _ -"}},
      {"scenario watch off passes, bad watch name",
       scen("watch: {console: off, Bad: off}"),
       {"scenarios.s.watch.Bad: watch name: lowercase letters, digits and dashes (at most 31)"}},
  });
}

// Each subnet is put on network lan of scenario s. A null message means the subnet must pass; any
// other message is the one problem expected.
TEST(ScenarioRules, Subnets) {
  const std::pair<const char*, const char*> cases[] = {
      {"192.168.50.0/24", nullptr},
      {"172.17.0.0/16", nullptr},
      {"10.1.0.0/27", nullptr},
      {"192.168.50.1/24", "subnet \"192.168.50.1/24\": an IPv4 network such as 192.168.50.0/24"},
      {"192.168.050.0/24", "subnet \"192.168.050.0/24\": an IPv4 network such as 192.168.50.0/24"},
      {"192.168.50.0/024", "subnet \"192.168.50.0/024\": an IPv4 network such as 192.168.50.0/24"},
      {"192.168.50.0", "subnet \"192.168.50.0\": an IPv4 network such as 192.168.50.0/24"},
      {"::ffff:10.1.0.0/120",
       "subnet \"::ffff:10.1.0.0/120\": an IPv4 network such as 192.168.50.0/24"},
      {"fd00::/64", "subnet \"fd00::/64\": an IPv4 network such as 192.168.50.0/24"},
      {"10.0.0.0/8", "subnet: /16 to /27 (DHCP hands out from .20)"},
      {"10.1.0.0/28", "subnet: /16 to /27 (DHCP hands out from .20)"},
      {"100.64.0.0/16", "subnet: use a private range (10/8, 172.16/12, 192.168/16)"},
      {"10.130.0.0/16",
       "subnet: overlaps the lab's own networks (172.16.0.0/16, 10.128.0.0/12, 10.240.0.0/15)"},
      {"172.16.5.0/24",
       "subnet: overlaps the lab's own networks (172.16.0.0/16, 10.128.0.0/12, 10.240.0.0/15)"},
      {"10.241.0.0/16",
       "subnet: overlaps the lab's own networks (172.16.0.0/16, 10.128.0.0/12, 10.240.0.0/15)"},
  };
  for (const auto& [subnet, msg] : cases) {
    std::vector<std::string> want;
    // Only the message is listed in the table; the full path of the one network is put in front
    // here.
    if (msg) want.push_back(std::string("scenarios.s.networks.lan.subnet: ") + msg);
    // The subnet is streamed into the failure text so that a failing row names its input.
    EXPECT_EQ(
        problemsOf(scen(std::string("nets: [lan], networks: {lan: {subnet: '") + subnet + "'}}")),
        want)
        << subnet;
  }
}

// privateNet needs the whole prefix inside one private range, so a wider prefix that merely
// contains one fails. reservedNet is true when the prefix touches any lab range at all.
TEST(Net, PrivateAndReservedTests) {
  // The parse result is dereferenced without a check, so every text given to p here must be a
  // valid prefix.
  auto p = [](const char* text) { return *parsePrefix(text); };
  EXPECT_TRUE(privateNet(p("10.0.0.0/8")));
  EXPECT_FALSE(privateNet(p("172.0.0.0/8"))) << "contains a private range but is wider";
  EXPECT_TRUE(privateNet(p("172.31.0.0/16")));
  EXPECT_FALSE(privateNet(p("172.32.0.0/16")));
  EXPECT_TRUE(reservedNet(p("10.0.0.0/8"))) << "contains a lab network";
  EXPECT_TRUE(reservedNet(p("10.143.255.0/24")));
  EXPECT_FALSE(reservedNet(p("10.144.0.0/16")));
  // str() writes the prefix back in the same form it was parsed from.
  EXPECT_EQ(p("10.1.2.0/24").str(), "10.1.2.0/24");
}

TEST(CheckpointRules, Table) {
  std::string files33 = "[";
  // Builds f0, f1, up to f32, and then '*', which makes 34 entries. That is more than 32, so it
  // gives the count problem, and '*' gives the only per-file problem.
  for (int i = 0; i < 33; ++i) files33 += (i ? ", f" : "f") + std::to_string(i);
  files33 += ", '*']";
  // A checkpoint named like a scenario clashes. In keep files, build/, src/main.c and . pass. An
  // empty path, an absolute one, a backslash, any of * ? [ ] and any .. component are refused,
  // whether the .. comes in the middle, at the start or at the end, with or without a slash. A key
  // of 200 characters passes and 201 fails, and an empty keep passes. A scenario from a checkpoint
  // needs a vm in common with it: u shares box and passes, s shares none.
  checkCases({
      {"checkpoint and scenario share a name",
       {{"checkpoints", "\n  s: {vms: [t]}"}},
       {"checkpoints.s: a scenario has this name too"}},
      {"checkpoint fields",
       {{"checkpoints",
         "\n  Base: {from: other, vms: [t, x], timeout: 0s, watch: {w: {serial: x, on: no}}}\n  e: "
         "{}"}},
       {"checkpoints.Base.from: a checkpoint does not start from another one",
        "checkpoints.Base: checkpoint name: lowercase letters, digits and dashes",
        "checkpoints.Base.watch.w: on: fail, mark or event",
        "checkpoints.Base.vms: vm \"x\": no such template",
        "checkpoints.e.vms: vms: at least one"}},
      {"keep files",
       {{"checkpoints",
         "\n  c:\n    vms: [t]\n    keep:\n      files: [build/, src/main.c, ., '', /etc/hosts, "
         "'docs\\readme', 'src/*.c', "
         "'a?b', '[x]', a/../b, ../x, x/.., x/../]"}},
       {"checkpoints.c.keep.files: \"\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: \"../x\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: \"/etc/hosts\": a path in the repository (a file or a "
        "directory, no wildcards, no ..)",
        "checkpoints.c.keep.files: \"[x]\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: \"a/../b\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: \"a?b\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: \"docs\\\\readme\": a path in the repository (a file or a "
        "directory, no wildcards, no ..)",
        "checkpoints.c.keep.files: \"src/*.c\": a path in the repository (a file or a directory, "
        "no wildcards, no ..)",
        "checkpoints.c.keep.files: \"x/..\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: \"x/../\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)"}},
      {"33 files and a long key",
       {{"checkpoints",
         "\n  c: {vms: [t], keep: {files: " + files33 + ", key: " + std::string(201, 'k') + "}}"}},
       {"checkpoints.c.keep.files: \"*\": a path in the repository (a file or a directory, no "
        "wildcards, no ..)",
        "checkpoints.c.keep.files: files: at most 32",
        "checkpoints.c.keep.key: key: at most 200 characters"}},
      {"key of 200 and empty keep pass",
       {{"checkpoints", "\n  c: {vms: [t], keep: {key: " + std::string(200, 'k') +
                            "}}\n  d: {vms: [t], keep: {}}"}},
       {}},
      {"keep on a scenario", scen("keep: {}"), {"scenarios.s.keep: keep: only on a checkpoint"}},
      {"from a checkpoint without a shared vm",
       {{"templates",
         "\n  box: {image: a}\n  probe: {image: b}\n  client: {image: c}\n  t: {image: t}"},
        {"checkpoints", "\n  base: {vms: [box, probe]}"},
        {"scenarios",
         "\n  s: {vms: [client], timeout: 5m, fast: true, from: base}"
         "\n  u: {vms: [client, box], timeout: 5m, from: base}\n  v: {vms: [t], timeout: 5m, from: "
         "nope}"}},
       {"scenarios.s.from: none of its vms is one of checkpoint base's (box, probe)",
        "scenarios.v.from: no checkpoint \"nope\""}},
  });
}

}  // namespace

namespace {

// Parses a whole project file and checks the line each problem points at. The line is that of the
// deepest key of the problem's path that exists in the file.
TEST(ProblemLines, PointAtTheDeepestKeyFound) {
  auto f = parse(R"(project: p
repo: o/p
build: {run: make}
runner: {template: r, run: x $SCENARIO}
templates:
  t:
    image: t.img
    watch:
      Bad: {serial: x, on: mark}
scenarios:
  boot:
    vms: [t]
    fast: true
    timeout: 5m
    nets: [lan]
    paths:
      - src/**
      - ""
    networks:
      lan:
        dhcp: true
        subnet: 8.8.8.0/24
stages:
  - {name: a, run: x}
  - {name: a, run: x}
)");
  // ASSERT ends the test here if parsing fails, printing the loader's text.
  ASSERT_TRUE(f) << f.error().text;
  std::vector<std::string> got;
  // str() gives each problem as "line N: path: message".
  for (const auto& p : validate(*f)) got.push_back(p.str());
  EXPECT_EQ(got, (std::vector<std::string>{
                     "line 9: templates.t.watch.Bad: watch name: lowercase letters, digits and "
                     "dashes (at most 31)",
                     "line 11: scenarios.boot.paths[1]: a path pattern: 1-200 characters, e.g. "
                     "src/** or *.go",
                     "line 22: scenarios.boot.networks.lan.subnet: subnet: use a private range "
                     "(10/8, 172.16/12, 192.168/16)",
                     "line 25: stages.1: duplicate stage \"a\"",
                 }));
}

}  // namespace
