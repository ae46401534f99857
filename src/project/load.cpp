/*
 * Reads a project file and decodes it into a File. load reads the bytes under a size limit, and
 * parse builds the node tree and hands its root to a Decoder. Each decodeX function below gives,
 * for one catalogue record, one Field per key that writes into the matching model member. Records
 * nest through Decoder::map, list and optional, so the walk follows the file's shape down from
 * decodeFile. The tree is kept, shared, in the result so that line lookups still work after
 * parsing.
 */
#include "project/load.hpp"

#include "cli/read_file.hpp"
#include "project/decoder.hpp"

namespace morvend::project {

namespace {

// The catalogue record passed alongside the fields decides which keys are accepted. The lambdas
// capture d and the target by reference, so they are only used during this record call.
void decodeTrigger(Decoder& d, uint32_t i, Trigger& t) {
  d.record(i, keys::trigger, {{"until", [&](uint32_t v) { d.text(v, t.until); }}});
}

void decodeBuild(Decoder& d, uint32_t i, Build& b) {
  d.record(i, keys::build,
           {{"on", [&](uint32_t v) { d.text(v, b.on); }},
            {"run", [&](uint32_t v) { d.text(v, b.run); }},
            {"artifacts", [&](uint32_t v) { d.strings(v, b.artifacts); }}});
}

// caches and proxy are tri-state so that an absent key stays apart from false and the lab's
// default can apply.
void decodeRunner(Decoder& d, uint32_t i, Runner& r) {
  d.record(i, keys::runner,
           {{"template", [&](uint32_t v) { d.text(v, r.templateName); }},
            {"setup", [&](uint32_t v) { d.text(v, r.setup); }},
            {"run", [&](uint32_t v) { d.text(v, r.run); }},
            {"teardown", [&](uint32_t v) { d.text(v, r.teardown); }},
            {"secrets", [&](uint32_t v) { d.strings(v, r.secrets); }},
            {"packages", [&](uint32_t v) { d.strings(v, r.packages); }},
            {"memory", [&](uint32_t v) { d.text(v, r.memory); }},
            {"disk", [&](uint32_t v) { d.text(v, r.disk); }},
            {"cores", [&](uint32_t v) { d.integer(v, r.cores); }},
            {"caches", [&](uint32_t v) { d.triState(v, r.caches); }},
            {"proxy", [&](uint32_t v) { d.triState(v, r.proxy); }}});
}

void decodeTemplate(Decoder& d, uint32_t i, Template& t) {
  d.record(i, keys::vmTemplate,
           {{"image", [&](uint32_t v) { d.text(v, t.image); }},
            {"template", [&](uint32_t v) { d.text(v, t.templateName); }},
            {"packages", [&](uint32_t v) { d.strings(v, t.packages); }},
            {"firmware", [&](uint32_t v) { d.stringList(v, t.firmware); }},
            {"disk", [&](uint32_t v) { d.text(v, t.disk); }},
            {"memory", [&](uint32_t v) { d.text(v, t.memory); }},
            {"macs", [&](uint32_t v) { d.strings(v, t.macs); }},
            {"cores", [&](uint32_t v) { d.integer(v, t.cores); }},
            {"cpu", [&](uint32_t v) { d.text(v, t.cpu); }},
            {"machine", [&](uint32_t v) { d.text(v, t.machine); }},
            {"nic", [&](uint32_t v) { d.text(v, t.nic); }},
            {"disks", [&](uint32_t v) { d.strings(v, t.disks); }},
            {"web", [&](uint32_t v) { d.strings(v, t.web); }},
            {"fw_cfg", [&](uint32_t v) { d.textMap(v, t.fwCfg); }},
            {"power", [&](uint32_t v) { d.text(v, t.power); }},
            {"disk_exec", [&](uint32_t v) { d.boolean(v, t.diskExec); }},
            {"boot_bus", [&](uint32_t v) { d.text(v, t.bootBus); }},
            {"audio", [&](uint32_t v) { d.text(v, t.audio); }},
            {"watchdog", [&](uint32_t v) { d.text(v, t.watchdog); }},
            {"smbios", [&](uint32_t v) { d.textMap(v, t.smbios); }},
            {"board", [&](uint32_t v) { d.textMap(v, t.board); }},
            {"devices", [&](uint32_t v) { d.strings(v, t.devices); }},
            {"usb_disks",
             [&](uint32_t v) {
               // The list type is only used to name the expected kind in error messages. Decoder
               // invokes the item decoder as (decoder, node, item), so a member pointer such as
               // &Decoder::usbDisk serves as well as a lambda.
               d.list(v, "[]" + std::string(keys::usbDisk.type), t.usbDisks, &Decoder::usbDisk);
             }},
            {"watch", [&](uint32_t v) { d.map(v, keys::watch.type, t.watch, &Decoder::watch); }},
            {"usb_hotplug", [&](uint32_t v) { d.boolean(v, t.usbHotplug); }},
            {"caches", [&](uint32_t v) { d.triState(v, t.caches); }},
            {"proxy", [&](uint32_t v) { d.triState(v, t.proxy); }},
            {"swap", [&](uint32_t v) { d.boolean(v, t.swap); }}});
}

// dhcp is tri-state, so an unset value is told apart from an explicit false.
void decodeNetOptions(Decoder& d, uint32_t i, NetOptions& n) {
  d.record(i, keys::netOptions,
           {{"dhcp", [&](uint32_t v) { d.triState(v, n.dhcp); }},
            {"subnet", [&](uint32_t v) { d.text(v, n.subnet); }},
            {"vlans", [&](uint32_t v) { d.boolean(v, n.vlans); }}});
}

void decodeKeep(Decoder& d, uint32_t i, Keep& k) {
  d.record(i, keys::keep,
           {{"files", [&](uint32_t v) { d.strings(v, k.files); }},
            {"key", [&](uint32_t v) { d.text(v, k.key); }}});
}

void decodeScenario(Decoder& d, uint32_t i, Scenario& s) {
  // Uses the captured d rather than the Decoder passed in; map passes itself, so the two are one
  // object.
  auto fwCfgOf = [&d](uint32_t v, FwCfg& m) { d.textMap(v, m); };
  d.record(i, keys::scenario,
           {{"fast", [&](uint32_t v) { d.boolean(v, s.fast); }},
            {"fast_only", [&](uint32_t v) { d.boolean(v, s.fastOnly); }},
            {"manual", [&](uint32_t v) { d.boolean(v, s.manual); }},
            {"vms", [&](uint32_t v) { d.strings(v, s.vms); }},
            {"helper", [&](uint32_t v) { d.strings(v, s.helper); }},
            {"nets", [&](uint32_t v) { d.strings(v, s.nets); }},
            {"uplinks", [&](uint32_t v) { d.strings(v, s.uplinks); }},
            {"timing", [&](uint32_t v) { d.boolean(v, s.timing); }},
            {"exclusive", [&](uint32_t v) { d.boolean(v, s.exclusive); }},
            {"on_fail", [&](uint32_t v) { d.text(v, s.onFail); }},
            {"after", [&](uint32_t v) { d.stringList(v, s.after); }},
            {"priority", [&](uint32_t v) { d.text(v, s.priority); }},
            {"timeout", [&](uint32_t v) { d.duration(v, s.timeout); }},
            {"networks",
             [&](uint32_t v) {
               d.map(v, keys::netOptions.type, s.networks,
                     [](Decoder& dd, uint32_t n, NetOptions& o) { decodeNetOptions(dd, n, o); });
             }},
            {"fw_cfg",
             [&](uint32_t v) {
               // The value type goes into the kind message, so a wrong kind is reported as
               // map[string]map[string]string.
               d.map(v, "map[string]string", s.fwCfg,
                     [&](Decoder&, uint32_t n, FwCfg& m) { fwCfgOf(n, m); });
             }},
            {"runner_nets", [&](uint32_t v) { d.strings(v, s.runnerNets); }},
            {"watch", [&](uint32_t v) { d.map(v, keys::watch.type, s.watch, &Decoder::watch); }},
            {"from", [&](uint32_t v) { d.text(v, s.from); }},
            {"paths", [&](uint32_t v) { d.strings(v, s.paths); }},
            {"keep", [&](uint32_t v) {
               // Absent or null leaves keep empty, but any mapping, {} included, sets it to a
               // Keep.
               d.optional(v, s.keep,
                          [](Decoder& dd, uint32_t n, Keep& k) { decodeKeep(dd, n, k); });
             }}});
}

void decodeStage(Decoder& d, uint32_t i, Stage& s) {
  d.record(i, keys::stage,
           {{"name", [&](uint32_t v) { d.text(v, s.name); }},
            {"after", [&](uint32_t v) { d.text(v, s.after); }},
            {"locks", [&](uint32_t v) { d.strings(v, s.locks); }},
            {"run", [&](uint32_t v) { d.text(v, s.run); }},
            {"secrets", [&](uint32_t v) { d.strings(v, s.secrets); }},
            {"gate", [&](uint32_t v) { d.text(v, s.gate); }}});
}

void decodeRelease(Decoder& d, uint32_t i, Release& r) {
  d.record(i, keys::release,
           {{"version", [&](uint32_t v) { d.text(v, r.version); }},
            {"run", [&](uint32_t v) { d.text(v, r.run); }},
            {"secrets", [&](uint32_t v) { d.strings(v, r.secrets); }},
            {"approval", [&](uint32_t v) { d.text(v, r.approval); }},
            {"keep", [&](uint32_t v) { d.boolean(v, r.keep); }}});
}

void decodeFile(Decoder& d, uint32_t i, File& f) {
  // Shared by scenarios and checkpoints, since a checkpoint is written with the keys of a
  // scenario.
  auto scenario = [](Decoder& dd, uint32_t n, Scenario& s) { decodeScenario(dd, n, s); };
  d.record(
      i, keys::file,
      {{"project", [&](uint32_t v) { d.text(v, f.project); }},
       {"repo", [&](uint32_t v) { d.text(v, f.repo); }},
       {"triggers",
        [&](uint32_t v) {
          d.map(v, keys::trigger.type, f.triggers,
                [](Decoder& dd, uint32_t n, Trigger& t) { decodeTrigger(dd, n, t); });
        }},
       {"matrix",
        [&](uint32_t v) {
          // Each matrix entry is a list of text; a null entry leaves an empty list.
          d.map(v, "[]string", f.matrix,
                [](Decoder& dd, uint32_t n, std::vector<std::string>& l) { dd.strings(n, l); });
        }},
       {"build", [&](uint32_t v) { decodeBuild(d, v, f.build); }},
       {"runner", [&](uint32_t v) { decodeRunner(d, v, f.runner); }},
       {"parallel", [&](uint32_t v) { d.integer(v, f.parallel); }},
       {"templates",
        [&](uint32_t v) {
          d.map(v, keys::vmTemplate.type, f.templates,
                [](Decoder& dd, uint32_t n, Template& t) { decodeTemplate(dd, n, t); });
        }},
       {"scenarios", [&](uint32_t v) { d.map(v, keys::scenario.type, f.scenarios, scenario); }},
       {"checkpoints", [&](uint32_t v) { d.map(v, keys::scenario.type, f.checkpoints, scenario); }},
       {"stages",
        [&](uint32_t v) {
          d.list(v, "[]" + std::string(keys::stage.type), f.stages,
                 [](Decoder& dd, uint32_t n, Stage& s) { decodeStage(dd, n, s); });
        }},
       {"release", [&](uint32_t v) {
          // A null or absent release leaves f.release empty.
          d.optional(v, f.release,
                     [](Decoder& dd, uint32_t n, Release& r) { decodeRelease(dd, n, r); });
        }}});
}

}  // namespace

// A tree error is passed on unchanged, and a document with no nodes fails with "EOF".
Result<File> parse(std::string_view text, const std::stop_token& stop) {
  auto tree = Tree::parse(text, stop);
  if (!tree) return std::unexpected(tree.error());
  if (tree->empty()) return fail("EOF");
  // The tree is moved into its shared home before the Decoder takes a reference to it, so the
  // nodes decoded and the tree the File keeps are the same; f.root is set only once decoding
  // succeeds.
  auto shared = std::make_shared<const Tree>(std::move(*tree));
  File f;
  Decoder d(*shared, stop);
  auto st = d.run([&](uint32_t root) { decodeFile(d, root, f); });
  if (!st) return std::unexpected(st.error());
  f.root = std::move(shared);
  return f;
}

// The file is parsed with no stop token.
Result<File> load(const std::string& path) {
  auto bytes = readFileUpTo(path, projectFileMax, "a project file");
  if (!bytes) return std::unexpected(bytes.error());
  return parse(*bytes);
}

int File::line(const std::vector<std::string>& path) const {
  // Gives 0 when the File holds no tree, as for one not produced by parse.
  return root ? root->line(path) : 0;
}

std::string durationJson(Duration d) {
  // formatDuration's text, put between double quotes as a JSON string.
  return "\"" + formatDuration(d) + "\"";
}

}  // namespace morvend::project
