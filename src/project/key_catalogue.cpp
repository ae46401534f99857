#include "project/key_catalogue.hpp"

#include <algorithm>

namespace morvend::project::keys {

namespace {

constexpr Form nameForm{.pattern = &Patterns::nameRe};
constexpr Form packageForm{.pattern = &Patterns::debPkgRe, .numbersToo = true};
constexpr Form fwCfgNames{.pattern = &Patterns::fwCfgName};
constexpr Form fwCfgValues{.numbersToo = true, .maxLength = 4096};

constexpr Key triggerKeys[] = {
    {.name = "until",
     .description = "The stage a triggered run goes up to: build, fast, full, release or a custom "
                    "stage.",
     .example = "until: full",
     .required = true,
     .refers = Refers::stage},
};

constexpr Key buildKeys[] = {
    {.name = "on",
     .description = "Read by the portal; validate has no rule for it.",
     .example = "on: push"},
    {.name = "run",
     .description = "The build command, run once per run before the scenarios; it may use the "
                    "run's variables.",
     .example = "run: make image VERSION=$VERSION",
     .required = true},
    {.name = "artifacts",
     .kind = Kind::textList,
     .description = "Paths of the files the build makes; they may use the run's variables.",
     .example = "artifacts: [out/router-$VERSION.qcow2, out/SHA256SUMS]"},
};

constexpr Key runnerKeys[] = {
    {.name = "template",
     .description = "The lab's VM template the runner VM is cloned from.",
     .example = "template: debian-12-runner",
     .required = true},
    {.name = "setup",
     .description = "The command run once, before the scenarios.",
     .example = "setup: ./ci/setup.sh"},
    {.name = "run",
     .description = "The runner script, called once per scenario: it must pass $SCENARIO.",
     .example = "run: ./ci/run.sh $SCENARIO",
     .required = true},
    {.name = "teardown",
     .description = "The command run once, after the scenarios.",
     .example = "teardown: ./ci/collect.sh"},
    {.name = "secrets",
     .kind = Kind::textList,
     .description = "The project secrets the runner script may read (morvend secret <name>).",
     .example = "secrets: [signing-key]",
     .value = nameForm},
    {.name = "packages",
     .kind = Kind::textList,
     .description = "Debian packages built into the runner's template, at most 100.",
     .example = "packages: [jq, sshpass]",
     .value = packageForm,
     .most = 100},
    {.name = "memory",
     .description = "The runner VM's RAM, in M or G.",
     .example = "memory: 4G",
     .value = {.pattern = &Patterns::sizeRe}},
    {.name = "disk",
     .description = "The runner VM's disk, 1G to 2048G.",
     .example = "disk: 32G",
     .value = {.pattern = &Patterns::diskRe}},
    {.name = "cores",
     .kind = Kind::integer,
     .description = "The runner VM's vCPUs, 1 to 16; 0 or absent: the default.",
     .example = "cores: 2",
     .value = {.min = 0, .max = 16}},
    {.name = "caches",
     .kind = Kind::triState,
     .description = "The lab's download and build caches for the runner VM; false opts out.",
     .example = "caches: true"},
    {.name = "proxy",
     .kind = Kind::triState,
     .description = "The lab's caching web proxy for the runner VM; false sends its web traffic "
                    "straight out.",
     .example = "proxy: true"},
};

constexpr Key usbDiskKeys[] = {
    {.name = "size",
     .description = "The disk's size, in M or G.",
     .example = "size: 8G",
     .value = {.pattern = &Patterns::usbSize}},
    {.name = "plugged",
     .kind = Kind::triState,
     .description = "Plugged in at boot (the default); false: present but not plugged.",
     .example = "plugged: false"},
};

constexpr Key watchKeys[] = {
    {.name = "serial",
     .description = "What to match in the VM's serial console, line by line: a regular "
                    "expression (RE2), at most 512 characters.",
     .example = "serial: \"Kernel panic\"",
     .value = {.numbersToo = true, .minLength = 1, .maxLength = 512},
     .required = true},
    {.name = "on",
     .description = "What a match records: fail, mark or event.",
     .example = "on: fail",
     .value = {.words = &Vocabulary::validWatchOn},
     .required = true},
};

constexpr Key templateKeys[] = {
    {.name = "image",
     .description = "A disk image the build made, which the VM boots; exactly one of image and "
                    "template.",
     .example = "image: out/router-$VERSION.qcow2"},
    {.name = "template",
     .description = "A VM template of the lab, which the VM is cloned from; exactly one of image "
                    "and template.",
     .example = "template: debian-12"},
    {.name = "packages",
     .kind = Kind::textList,
     .description = "Debian packages built into the template (only with template:), at most 100.",
     .example = "packages: [curl, iperf3]",
     .value = packageForm,
     .most = 100},
    {.name = "firmware",
     .kind = Kind::textOrList,
     .description = "bios or uefi, or both (each scenario runs with each).",
     .example = "firmware: [bios, uefi]",
     .value = {.words = &Vocabulary::validFirmware}},
    {.name = "disk",
     .description = "Grow the boot disk to this size, 1G to 2048G.",
     .example = "disk: 8G",
     .value = {.pattern = &Patterns::diskRe}},
    {.name = "memory",
     .description = "The VM's RAM, in M or G.",
     .example = "memory: 1G",
     .value = {.pattern = &Patterns::sizeRe}},
    {.name = "macs",
     .kind = Kind::textList,
     .description = "Fixed MAC addresses of the first NICs.",
     .example = "macs: [\"52:54:00:12:34:56\"]",
     .value = {.pattern = &Patterns::macRe}},
    {.name = "cores",
     .kind = Kind::integer,
     .description = "The VM's vCPUs, 1 to 64; 0 or absent: the image's own.",
     .example = "cores: 2",
     .value = {.min = 0, .max = 64}},
    {.name = "cpu",
     .description = "A Proxmox CPU type, or host.",
     .example = "cpu: x86-64-v2-AES",
     .value = {.pattern = &Patterns::cpuRe, .numbersToo = true}},
    {.name = "machine",
     .description = "The chipset: q35 or pc.",
     .example = "machine: q35",
     .value = {.words = &Vocabulary::validMachine, .emptyToo = true}},
    {.name = "nic",
     .description = "The model of every NIC: virtio, e1000, e1000e, rtl8139 or vmxnet3.",
     .example = "nic: e1000e",
     .value = {.words = &Vocabulary::validNIC, .emptyToo = true}},
    {.name = "disks",
     .kind = Kind::textList,
     .description = "Extra empty disks, at most 8, each 1G to 2048G.",
     .example = "disks: [16G, 64G]",
     .value = {.pattern = &Patterns::diskRe},
     .most = 8},
    {.name = "web",
     .kind = Kind::textList,
     .description = "The VM's web ports, each [name=]http:port or [name=]https:port (runs ports, "
                    "runs web).",
     .example = "web: [ui=https:443, api=http:8080]"},
    {.name = "fw_cfg",
     .kind = Kind::textMap,
     .description = "QEMU fw_cfg entries the VM reads from its first boot: names under opt/, at "
                    "most 16, values up to 4096 bytes.",
     .example = "fw_cfg:\n  opt/acme/provision: '{\"mode\": \"lab\"}'",
     .value = fwCfgValues,
     .names = fwCfgNames,
     .most = 16},
    {.name = "power",
     .description = "Who powers the VM on: morvend (the default, before the runner script) or "
                    "runner (off until the script starts it).",
     .example = "power: runner",
     .value = {.words = &Vocabulary::validPower, .emptyToo = true}},
    {.name = "disk_exec",
     .kind = Kind::boolean,
     .description = "The runner script may edit this VM's stopped disk (morvend vm <name> "
                    "disk-exec).",
     .example = "disk_exec: true"},
    {.name = "boot_bus",
     .description = "The boot disk's bus: scsi, sata, ide or virtio.",
     .example = "boot_bus: sata",
     .value = {.words = &Vocabulary::validBootBus, .emptyToo = true}},
    {.name = "audio",
     .description = "A sound device: hda or ac97.",
     .example = "audio: hda",
     .value = {.words = &Vocabulary::validAudio, .emptyToo = true}},
    {.name = "watchdog",
     .description = "A watchdog device: i6300esb or ib700.",
     .example = "watchdog: i6300esb",
     .value = {.words = &Vocabulary::validWatchdog, .emptyToo = true}},
    {.name = "smbios",
     .kind = Kind::textMap,
     .description = "SMBIOS type 1 fields (manufacturer, product, version, serial, sku, family, "
                    "uuid), 1 to 64 characters each.",
     .example = "smbios: {manufacturer: ACME, product: Router-5000}",
     .value = {.numbersToo = true, .minLength = 1, .maxLength = 64},
     .names = {.words = &Vocabulary::validSMBIOS}},
    {.name = "board",
     .kind = Kind::textMap,
     .description = "SMBIOS type 2 fields (manufacturer, product, version, serial, asset, "
                    "location): letters, digits and . _ -.",
     .example = "board: {manufacturer: ACME, asset: lab-17}",
     .value = {.pattern = &Patterns::boardValue, .numbersToo = true},
     .names = {.words = &Vocabulary::validBoard}},
    {.name = "devices",
     .kind = Kind::textList,
     .description = "Extra devices: lsi53c895a, megasas or am53c974.",
     .example = "devices: [megasas]",
     .value = {.words = &Vocabulary::validDevices}},
    {.name = "usb_disks",
     .kind = Kind::recordList,
     .description = "USB disks, at most 6 and 64G in all: a size (plugged in at boot) or {size, "
                    "plugged}.",
     .example = "usb_disks: [96M, {size: 8G, plugged: false}]",
     .record = &usbDisk,
     .most = 6,
     .entry = "a USB disk"},
    {.name = "watch",
     .kind = Kind::recordMap,
     .description = "Watches on the VM's serial console, at most 32: each records a failure, a "
                    "mark or an event when a line matches.",
     .example = "watch:\n  panic: {serial: \"Kernel panic\", on: fail}",
     .names = {.pattern = &Patterns::nameRe, .maxLength = 31},
     .record = &watch,
     .most = 32,
     .entry = "a watch"},
    {.name = "usb_hotplug",
     .kind = Kind::boolean,
     .description = "A USB controller for disks plugged in and pulled at run time (morvend vm "
                    "<name> usb).",
     .example = "usb_hotplug: true"},
    {.name = "caches",
     .kind = Kind::triState,
     .description = "The lab's download and build caches for this VM; false opts out.",
     .example = "caches: false"},
    {.name = "proxy",
     .kind = Kind::triState,
     .description = "The lab's caching web proxy for this VM; false sends its web traffic "
                    "straight out.",
     .example = "proxy: false"},
    {.name = "swap",
     .kind = Kind::boolean,
     .description = "Keep the guest's swap (test VMs have none otherwise).",
     .example = "swap: true"},
};

constexpr Key netOptionKeys[] = {
    {.name = "dhcp",
     .kind = Kind::triState,
     .description = "DHCP on this network; false: none.",
     .example = "dhcp: false"},
    {.name = "subnet",
     .description = "The network's IPv4 prefix: private, /16 to /27, clear of the lab's own "
                    "networks.",
     .example = "subnet: 192.168.50.0/24"},
    {.name = "vlans",
     .kind = Kind::boolean,
     .description = "VLAN tags pass on this network (isolated networks only; the project needs "
                    "the vlans permission).",
     .example = "vlans: true"},
};

constexpr Key keepKeys[] = {
    {.name = "files",
     .kind = Kind::textList,
     .description = "Repository paths (files or folders, no wildcards, no ..) whose change "
                    "prepares the checkpoint anew, at most 32.",
     .example = "files: [installer/, ci/install.sh]",
     .most = 32},
    {.name = "key",
     .description = "An extra key of the kept checkpoint, at most 200 characters: change it to "
                    "prepare anew.",
     .example = "key: v3",
     .value = {.numbersToo = true, .maxLength = 200}},
};

constexpr Key scenarioKeys[] = {
    {.name = "fast",
     .kind = Kind::boolean,
     .description = "Runs in the fast stage too (and in full runs); at least one scenario must be "
                    "fast.",
     .example = "fast: true"},
    {.name = "fast_only",
     .kind = Kind::boolean,
     .description = "Runs in the fast stage only.",
     .example = "fast_only: true"},
    {.name = "manual",
     .kind = Kind::boolean,
     .description = "Runs only when named (runs start --only); not with fast or fast_only.",
     .example = "manual: true"},
    {.name = "vms",
     .kind = Kind::textList,
     .description = "The templates to clone, one test VM each, whose role is the template's "
                    "name; at least one.",
     .example = "vms: [router, client]",
     .least = 1,
     .required = true,
     .refers = Refers::templateName},
    {.name = "helper",
     .kind = Kind::textList,
     .description = "Helper networks, each one of nets.",
     .example = "helper: [lan]",
     .refers = Refers::netName},
    {.name = "nets",
     .kind = Kind::textList,
     .description = "The networks, in the VMs' NIC order; the one named uplink has a gateway.",
     .example = "nets: [uplink, lan]"},
    {.name = "uplinks",
     .kind = Kind::textList,
     .description = "The way out of the uplink network: internet, nin or none.",
     .example = "uplinks: [internet]",
     .value = {.words = &Vocabulary::validUplinks}},
    {.name = "timing",
     .kind = Kind::boolean,
     .description = "Measures speed: placed on fast storage, so that benchmarks compare.",
     .example = "timing: true"},
    {.name = "exclusive",
     .kind = Kind::boolean,
     .description = "Read by the portal; validate has no rule for it.",
     .example = "exclusive: true"},
    {.name = "on_fail",
     .description = "What a failed step does: continue, stop-scenario, stop-run or pause (the VMs "
                    "stay up until someone answers).",
     .example = "on_fail: pause",
     .value = {.words = &Vocabulary::validOnFail, .emptyToo = true}},
    {.name = "after",
     .kind = Kind::textOrList,
     .description = "Scenarios this one waits for; no cycles, and a fast scenario waits only for "
                    "fast ones.",
     .example = "after: [dhcp]",
     .refers = Refers::scenarioName},
    {.name = "priority",
     .description = "Scheduling priority: low, normal or high.",
     .example = "priority: high",
     .value = {.words = &Vocabulary::validPriority}},
    {.name = "timeout",
     .kind = Kind::duration,
     .description = "The limit of the whole scenario (required for a scenario): a step without "
                    "an end is marked LOST after it.",
     .example = "timeout: 20m"},
    {.name = "networks",
     .kind = Kind::recordMap,
     .description = "Options per network of nets: subnet, dhcp, vlans.",
     .example = "networks:\n  lan: {subnet: 192.168.50.0/24, dhcp: false}",
     .record = &netOptions,
     .namesRefer = Refers::netName,
     .entry = "a network's options"},
    {.name = "fw_cfg",
     .kind = Kind::textMapMap,
     .description = "fw_cfg entries added per VM: the keys are roles of vms, then entry names "
                    "under opt/.",
     .example = "fw_cfg:\n  router:\n    opt/acme/reset: \"1\"",
     .value = fwCfgValues,
     .names = fwCfgNames,
     .most = 16,
     .namesRefer = Refers::vmRole},
    {.name = "runner_nets",
     .kind = Kind::textList,
     .description = "Networks of nets on which the runner gets an interface without an address.",
     .example = "runner_nets: [lan]",
     .refers = Refers::netName},
    {.name = "watch",
     .kind = Kind::recordMap,
     .description = "Serial-console watches of this scenario; off switches a template's watch off "
                    "here.",
     .example = "watch:\n  panic: off\n  reset-done: {serial: \"defaults restored\", on: mark}",
     .names = {.pattern = &Patterns::nameRe, .maxLength = 31},
     .record = &watch,
     .most = 32,
     .entry = "a watch"},
    {.name = "from",
     .description = "The checkpoint this scenario starts from (scenarios only); it shares at "
                    "least one VM role with it.",
     .example = "from: installed",
     .refers = Refers::checkpointName},
    {.name = "paths",
     .kind = Kind::textList,
     .description = "Path patterns: a run started by a trigger includes the scenario only when "
                    "one of them changed.",
     .example = "paths: [\"src/net/**\", \"*.go\"]",
     .value = {.numbersToo = true, .minLength = 1, .maxLength = 200}},
    {.name = "keep",
     .kind = Kind::record,
     .description = "Reuse the prepared checkpoint in later runs until a listed file changes "
                    "(checkpoints only).",
     .example = "keep:\n  files: [installer/, ci/install.sh]\n  key: v3",
     .record = &keep},
};

constexpr Key stageKeys[] = {
    {.name = "name",
     .description = "The stage's name: lowercase letters, digits and dashes, not a built-in "
                    "stage's.",
     .example = "name: docs",
     .value = nameForm,
     .required = true},
    {.name = "after",
     .description = "The stage it follows: fast or an earlier custom stage.",
     .example = "after: fast",
     .refers = Refers::stage},
    {.name = "locks",
     .kind = Kind::textList,
     .description = "Read by the portal; validate has no rule for it.",
     .example = "locks: [lab-printer]"},
    {.name = "run",
     .description = "The stage's command; it may use the run's variables.",
     .example = "run: make docs",
     .required = true},
    {.name = "secrets",
     .kind = Kind::textList,
     .description = "Read by the portal; validate has no rule for it.",
     .example = "secrets: [signing-key]"},
    {.name = "gate",
     .description = "The stage's gate: zero-failures (no failures), or none.",
     .example = "gate: zero-failures",
     .value = {.words = &Vocabulary::validGates}},
};

constexpr Key releaseKeys[] = {
    {.name = "version",
     .description = "from-tag: $VERSION is the release tag.",
     .example = "version: from-tag",
     .value = {.words = &Vocabulary::validVersion}},
    {.name = "run",
     .description = "The release command; it may use the run's variables.",
     .example = "run: ./ci/publish.sh $VERSION",
     .required = true},
    {.name = "secrets",
     .kind = Kind::textList,
     .description = "Read by the portal; validate has no rule for it.",
     .example = "secrets: [signing-key]"},
    {.name = "approval",
     .description = "Who approves a release: manual or auto.",
     .example = "approval: manual",
     .value = {.words = &Vocabulary::validApproval}},
    {.name = "keep",
     .kind = Kind::boolean,
     .description = "Read by the portal; validate has no rule for it.",
     .example = "keep: true"},
};

constexpr Key fileKeys[] = {
    {.name = "project",
     .description = "The project's name, also its name on the portal: lowercase letters, digits "
                    "and dashes, starting with a letter.",
     .example = "project: router",
     .value = nameForm,
     .required = true},
    {.name = "repo",
     .description = "The repository, as owner/repo on the lab's Gitea.",
     .example = "repo: acme/router-fw",
     .required = true},
    {.name = "triggers",
     .kind = Kind::recordMap,
     .description = "Runs started by new commits on branches that match a pattern, and how far "
                    "they go.",
     .example = "triggers:\n  main: {until: full}\n  \"release/*\": {until: release}",
     .record = &trigger,
     .entry = "a trigger"},
    {.name = "matrix",
     .kind = Kind::textListMap,
     .description = "Variant dimensions: each key (lowercase letters, digits, underscore) is also "
                    "a variable in upper case.",
     .example = "matrix:\n  arch: [amd64, arm64]",
     .value = {.numbersToo = true},
     .names = {.pattern = &Patterns::keyRe},
     .least = 1,
     .unique = true},
    {.name = "build",
     .kind = Kind::record,
     .description = "The build, run once per run before the scenarios.",
     .example = "build:\n  run: make image VERSION=$VERSION",
     .record = &build,
     .required = true},
    {.name = "runner",
     .kind = Kind::record,
     .description = "The runner VM, which calls the runner script once per scenario.",
     .example = "runner:\n  template: debian-12-runner\n  run: ./ci/run.sh $SCENARIO",
     .record = &runner,
     .required = true},
    {.name = "parallel",
     .kind = Kind::integer,
     .description = "Scenarios of one run at once, 1 to 64; absent or 0: 3.",
     .example = "parallel: 4",
     .value = {.min = 0, .max = 64}},
    {.name = "templates",
     .kind = Kind::recordMap,
     .description = "The VMs that scenarios clone; a template's name is its VM's role in a "
                    "scenario.",
     .example = "templates:\n  router:\n    image: out/router-$VERSION.qcow2",
     .names = nameForm,
     .record = &vmTemplate,
     .entry = "a template"},
    {.name = "scenarios",
     .kind = Kind::recordMap,
     .description = "The scenarios of a run, at least one: the VMs to clone, their networks, the "
                    "time limit and when each runs.",
     .example = "scenarios:\n  boot:\n    fast: true\n    vms: [router]\n    timeout: 10m",
     .names = nameForm,
     .record = &scenario,
     .least = 1,
     .required = true,
     .entry = "a scenario"},
    {.name = "checkpoints",
     .kind = Kind::recordMap,
     .description = "Shared beginnings: VMs prepared once per run, which scenarios start from "
                    "(from).",
     .example = "checkpoints:\n  installed:\n    vms: [router]\n    timeout: 30m",
     .names = nameForm,
     .record = &scenario,
     .entry = "a checkpoint"},
    {.name = "stages",
     .kind = Kind::recordList,
     .description = "Custom stages, in order, each after fast or an earlier custom stage.",
     .example = "stages:\n  - name: docs\n    after: fast\n    run: make docs",
     .record = &stage,
     .entry = "a custom stage"},
    {.name = "release",
     .kind = Kind::record,
     .description = "The release section; absent: the project has none.",
     .example = "release:\n  version: from-tag\n  run: ./ci/publish.sh $VERSION",
     .record = &release},
};

}  // namespace

constinit const Record trigger{.type = "Trigger",
                               .title = "a trigger",
                               .description = "How far a run started by a new commit goes.",
                               .keys = triggerKeys};
constinit const Record build{
    .type = "Build", .title = "the build", .description = "The build step.", .keys = buildKeys};
constinit const Record runner{.type = "Runner",
                              .title = "the runner",
                              .description = "The runner VM that executes the runner script.",
                              .keys = runnerKeys};
constinit const Record usbDisk{.type = "USBDisk",
                               .title = "a USB disk",
                               .description =
                                   "A size (96M, plugged in at boot) or {size: 96M, "
                                   "plugged: false}.",
                               .keys = usbDiskKeys,
                               .strict = false,
                               .shortForm = ShortForm::size};
constinit const Record watch{.type = "Watch",
                             .title = "a watch",
                             .description = "{serial: REGEX, on: fail|mark|event}, or off.",
                             .keys = watchKeys,
                             .strict = false,
                             .shortForm = ShortForm::off};
constinit const Record vmTemplate{.type = "Template",
                                  .title = "a template",
                                  .description = "A VM that scenarios clone.",
                                  .keys = templateKeys};
constinit const Record netOptions{.type = "NetOptions",
                                  .title = "a network's options",
                                  .description = "The options of one network of a scenario.",
                                  .keys = netOptionKeys};
constinit const Record keep{.type = "Keep",
                            .title = "a kept checkpoint",
                            .description =
                                "When a checkpoint prepared in an earlier run is used "
                                "again.",
                            .keys = keepKeys};
constinit const Record scenario{.type = "Scenario",
                                .title = "a scenario",
                                .description =
                                    "The VMs to clone, their networks, the time limit "
                                    "and when it runs.",
                                .keys = scenarioKeys};
constinit const Record stage{.type = "Stage",
                             .title = "a custom stage",
                             .description = "A command run after fast or an earlier custom stage.",
                             .keys = stageKeys};
constinit const Record release{.type = "Release",
                               .title = "the release",
                               .description = "What a release runs and who approves it.",
                               .keys = releaseKeys};
constinit const Record file{.type = "File",
                            .title = "the top level",
                            .description = "morvend.yaml, the project file.",
                            .keys = fileKeys};

std::string_view Form::patternText() const {
  if (!pattern) return {};
  return (patterns().*pattern).pattern();
}

std::vector<std::string_view> Form::wordList() const {
  std::vector<std::string_view> out;
  if (!words) return out;
  if (emptyToo) out.emplace_back();
  for (const auto& w : vocabulary().*words) {
    if (!(emptyToo && w.empty())) out.emplace_back(w);
  }
  return out;
}

const Key* find(const Record& record, std::string_view name) {
  auto it = std::find_if(record.keys.begin(), record.keys.end(),
                         [&](const Key& k) { return k.name == name; });
  return it == record.keys.end() ? nullptr : &*it;
}

std::optional<Place> placeAt(std::span<const std::string> path) {
  Place at{&file, file.title};
  // A mapping or list of records whose entry the next segment names.
  const Key* entries = nullptr;
  for (const auto& segment : path) {
    if (entries) {
      at = {entries->record, entries->entry};
      entries = nullptr;
      continue;
    }
    const Key* key = find(*at.record, segment);
    if (!key) return std::nullopt;
    switch (key->kind) {
      case Kind::record:
        at = {key->record, key->record->title};
        break;
      case Kind::recordMap:
      case Kind::recordList:
        entries = key;
        break;
      default:
        return std::nullopt;
    }
  }
  if (entries) return std::nullopt;
  return at;
}

const Key* keyAt(std::span<const std::string> path) {
  if (path.empty()) return nullptr;
  auto place = placeAt(path.first(path.size() - 1));
  return place ? find(*place->record, path.back()) : nullptr;
}

}  // namespace morvend::project::keys
