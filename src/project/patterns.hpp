#pragma once
// The regular expressions and word tables that the rules share. Built once,
// on first use, and only read afterwards.
#include <set>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace morvend::project {

struct Patterns {
  RE2 nameRe{"^[a-z][a-z0-9-]*$"};
  RE2 keyRe{"^[a-z][a-z0-9_]*$"};
  RE2 varRe{R"(\$\{?([A-Za-z_][A-Za-z0-9_]*)\}?)"};
  RE2 macRe{"^[0-9a-fA-F]{2}(:[0-9a-fA-F]{2}){5}$"};
  RE2 sizeRe{"^[0-9]+[MG]$"};
  RE2 cpuRe{"^[A-Za-z0-9][A-Za-z0-9._-]{0,40}$"};
  RE2 diskRe{"^([1-9][0-9]{0,2}|1[0-9]{3}|20[0-3][0-9]|204[0-8])G$"};
  RE2 fwCfgName{"^opt/[a-z0-9][a-z0-9/._-]{0,54}$"};
  RE2 debPkgRe{"^[a-z0-9][a-z0-9+.-]{1,62}$"};
  RE2 boardValue{"^[A-Za-z0-9._-]{1,64}$"};
  RE2 uuidRe{"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"};
  RE2 usbSize{"^[0-9]+[MG]$"};
};

const Patterns& patterns();

// True when the pattern finds a match in the text.
bool matches(const RE2& re, std::string_view text);

using WordSet = std::set<std::string, std::less<>>;

struct Vocabulary {
  // In the order the stages run.
  const std::string_view builtinStages[4] = {"build", "fast", "full", "release"};
  WordSet validGates{"", "zero-failures"};
  WordSet validApproval{"", "manual", "auto"};
  WordSet validVersion{"", "from-tag"};
  WordSet validFirmware{"bios", "uefi"};
  WordSet validPower{"morvend", "runner"};
  WordSet validWatchOn{"fail", "mark", "event"};
  WordSet validMachine{"q35", "pc"};
  WordSet validNIC{"virtio", "e1000", "e1000e", "rtl8139", "vmxnet3"};
  WordSet validBootBus{"scsi", "sata", "ide", "virtio"};
  WordSet validAudio{"hda", "ac97"};
  WordSet validWatchdog{"i6300esb", "ib700"};
  WordSet validSMBIOS{"manufacturer", "product", "version", "serial", "sku", "family", "uuid"};
  WordSet validBoard{"manufacturer", "product", "version", "serial", "asset", "location"};
  WordSet validDevices{"lsi53c895a", "megasas", "am53c974"};
  WordSet validUplinks{"internet", "nin", "none"};
  WordSet validOnFail{"continue", "stop-scenario", "stop-run", "pause"};
  WordSet validPriority{"", "low", "normal", "high"};
  // The variables every command may use, besides the matrix keys.
  WordSet knownVariables{"VERSION",  "PREV_VERSION", "STAGE",   "SCENARIO", "SCENARIO_BASE",
                         "FIRMWARE", "RUN",          "PROJECT", "COMMIT"};

  bool isBuiltinStage(std::string_view name) const;
};

const Vocabulary& vocabulary();

inline bool has(const WordSet& words, std::string_view w) {
  return words.find(w) != words.end();
}

}  // namespace morvend::project
