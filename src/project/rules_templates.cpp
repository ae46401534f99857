// The rules of templates and their emulated hardware: each value must be one
// the lab's virtualisation accepts, so that a mistake shows up here and not
// when the lab creates the VM.
#include <algorithm>

#include "cli/gofmt.hpp"
#include "project/patterns.hpp"
#include "project/validator.hpp"
#include "project/web_port.hpp"

namespace morvend::project {

// Converts a size already matched by the usbSize pattern to MiB. It reads every character but the
// last as a decimal digit and treats the last as the unit, so "8G" gives 8 * 1024 = 8192 and
// "512M" gives 512.
int64_t usbMiB(const std::string& size) {
  // With this bound, the final multiplication by 1024 for a G size cannot overflow int64_t.
  constexpr int64_t cap = INT64_MAX / 1024;
  int64_t n = 0;
  for (size_t i = 0; i + 1 < size.size(); ++i) {
    // Once n reaches cap it stays there. n * 10 on a value at most cap is still far below
    // INT64_MAX, so a long run of digits saturates instead of wrapping.
    n = std::min(cap, n * 10 + (size[i] - '0'));
  }
  return size.ends_with("G") ? n * 1024 : n;
}

// Every template is checked in full, not stopped at its first fault. Each check adds a problem
// under a path below {"templates", name}, and add turns that path into a line in the file.
void validator::templates() {
  const auto& p = patterns();
  const auto& vocab = vocabulary();
  for (const auto& [name, t] : f.templates) {
    const Path at{"templates", name};
    // false: only a scenario may switch a watch off, so any off watch here is reported.
    watches(t.watch, false, at);
    if (!matches(p.nameRe, name)) add("template name: lowercase letters, digits and dashes", at);
    // Equal emptiness means both are set or neither is; either case is refused.
    if (t.image.empty() == t.templateName.empty()) {
      add("set exactly one of image (a built disk image) or template (a VM template)", at);
    }
    for (const auto& mac : t.macs) {
      if (!matches(p.macRe, mac))
        add("MAC " + goQuote(mac) + ": use aa:bb:cc:dd:ee:ff", at + "macs");
    }
    if (!t.memory.empty() && !matches(p.sizeRe, t.memory)) {
      add("memory: e.g. 2048M or 2G", at + "memory");
    }
    for (const auto& fw : t.firmware) {
      if (!has(vocab.validFirmware, fw))
        add("firmware " + goQuote(fw) + ": use bios or uefi", at + "firmware");
    }
    if (t.cores < 0 || t.cores > 64) add("cores: 1 to 64", at + "cores");
    // Packages need a template name to go with them, so a template that has only an image and
    // lists packages is refused.
    if (!t.packages.empty() && t.templateName.empty()) {
      add("packages: only with template: (a VM template morvend builds them into), not image:",
          at + "packages");
    }
    // The count and the per-name checks are separate, so 101 bad names give the count problem and
    // one problem for each name.
    if (t.packages.size() > 100) add("packages: at most 100", at + "packages");
    for (const auto& pkg : t.packages) {
      if (!matches(p.debPkgRe, pkg)) {
        add("package " + goQuote(pkg) +
                ": a Debian package name (lowercase letters, digits, + - .)",
            at + "packages");
      }
    }
    if (!t.cpu.empty() && !matches(p.cpuRe, t.cpu)) {
      add("cpu: a Proxmox CPU type, e.g. host or x86-64-v2-AES", at + "cpu");
    }
    if (!t.machine.empty() && !has(vocab.validMachine, t.machine)) {
      add("machine: use q35 or pc", at + "machine");
    }
    if (!t.nic.empty() && !has(vocab.validNIC, t.nic)) {
      add("nic: use virtio, e1000, e1000e, rtl8139 or vmxnet3", at + "nic");
    }
    if (!t.disk.empty() && !matches(p.diskRe, t.disk))
      add("disk: a size in G, e.g. 16G", at + "disk");
    for (const auto& entry : t.web) {
      // A malformed entry reports the parser's own error text. A well-formed entry with no name
      // skips the name check.
      auto w = parseWebPort(entry);
      if (!w) {
        add(w.error().text, at + "web");
      } else if (!w->name.empty() && !matches(p.nameRe, w->name)) {
        add("web port name " + goQuote(w->name) + ": lowercase letters, digits and dashes",
            at + "web");
      }
    }
    fwCfg(t.fwCfg, at + "fw_cfg");
    hardware(t, at);
    // The count limit and each size's form are reported independently. Extra disks share diskRe
    // with the boot disk.
    if (t.disks.size() > 8) add("disks: at most 8 extra disks", at + "disks");
    for (const auto& d : t.disks) {
      if (!matches(p.diskRe, d))
        add("disk " + goQuote(d) + ": a size in G, e.g. 8G (1 to 2048)", at + "disks");
    }
  }
}

// The optional single-word settings are checked only when set. Each must be one of the fixed words
// in the vocabulary.
void validator::hardware(const Template& t, const Path& at) {
  const auto& p = patterns();
  const auto& vocab = vocabulary();
  if (!t.bootBus.empty() && !has(vocab.validBootBus, t.bootBus)) {
    add("boot_bus: scsi, sata, ide or virtio", at + "boot_bus");
  }
  if (!t.power.empty() && !has(vocab.validPower, t.power)) {
    add("power: morvend (default) or runner", at + "power");
  }
  if (!t.audio.empty() && !has(vocab.validAudio, t.audio)) add("audio: hda or ac97", at + "audio");
  if (!t.watchdog.empty() && !has(vocab.validWatchdog, t.watchdog)) {
    add("watchdog: i6300esb or ib700", at + "watchdog");
  }
  // The else-if chain gives each smbios key at most one problem: an unknown key, a malformed uuid,
  // or another value outside 1 to 64 characters.
  for (const auto& [key, value] : t.smbios) {
    if (!has(vocab.validSMBIOS, key)) {
      add("smbios " + goQuote(key) +
              ": manufacturer, product, version, serial, sku, family or uuid",
          at + "smbios");
    } else if (key == "uuid" && !matches(p.uuidRe, value)) {
      add("smbios uuid: 8-4-4-4-12 hex digits", at + "smbios");
    } else if (value.empty() || value.size() > 64) {
      add("smbios " + key + ": 1 to 64 characters", at + "smbios");
    }
  }
  for (const auto& [key, value] : t.board) {
    if (!has(vocab.validBoard, key)) {
      add("board " + goQuote(key) + ": manufacturer, product, version, serial, asset or location",
          at + "board");
    } else if (!matches(p.boardValue, value)) {
      add("board " + key + ": letters, digits and . _ - (1 to 64)", at + "board");
    }
  }
  // Each listed device is checked on its own, so a repeated unknown device is reported once per
  // occurrence.
  for (const auto& d : t.devices) {
    if (!has(vocab.validDevices, d)) {
      add("device " + goQuote(d) + ": lsi53c895a, megasas or am53c974", at + "devices");
    }
  }
  if (t.usbDisks.size() > 6) add("usb_disks: at most 6", at + "usb_disks");
  // The running total is in MiB. Sizes that fail the pattern are reported and add nothing to it.
  int64_t total = 0;
  for (const auto& disk : t.usbDisks) {
    if (matches(p.usbSize, disk.size)) {
      total = std::min<int64_t>(INT64_MAX / 2, total + usbMiB(disk.size));
    } else {
      add("usb disk " + goQuote(disk.size) + ": a size such as 512M or 8G", at + "usb_disks");
    }
  }
  // 65536 MiB is 64G. For example, six disks of 12G sum to 73728 and are refused, while four of
  // 16G sum to exactly 65536 and pass.
  if (total > 65536) add("usb_disks: at most 64G in all", at + "usb_disks");
}

}  // namespace morvend::project
