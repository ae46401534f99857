#pragma once
// The model of morvend.yaml. Maps are std::map so that walking them gives the
// names in ascending byte order, which is the order the rules report in.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/duration.hpp"
#include "project/tree.hpp"

namespace morvend::project {

// A boolean whose absence is told apart from false.
using TriState = std::optional<bool>;

// A list of text that may also be written as one text.
using StringList = std::vector<std::string>;

struct USBDisk {
  std::string size;
  bool plugged = false;
};

struct Watch {
  std::string serial;  // a regular expression
  std::string on;      // fail, mark or event
  bool off = false;    // the watch is switched off
};

using Watches = std::map<std::string, Watch>;
using FwCfg = std::map<std::string, std::string>;

struct Build {
  std::string on;
  std::string run;
  std::vector<std::string> artifacts;
};

struct Runner {
  std::string templateName;
  std::string setup;
  std::string run;
  std::string teardown;
  std::vector<std::string> secrets;
  std::vector<std::string> packages;
  std::string memory;
  std::string disk;
  int64_t cores = 0;
  TriState caches;
  TriState proxy;
};

struct Template {
  std::string image;
  std::string templateName;
  std::vector<std::string> packages;
  StringList firmware;
  std::string disk;
  std::string memory;
  std::vector<std::string> macs;
  int64_t cores = 0;
  std::string cpu;
  std::string machine;
  std::string nic;
  std::vector<std::string> disks;
  std::vector<std::string> web;
  FwCfg fwCfg;
  std::string power;
  bool diskExec = false;
  std::string bootBus;
  std::string audio;
  std::string watchdog;
  std::map<std::string, std::string> smbios;
  std::map<std::string, std::string> board;
  std::vector<std::string> devices;
  std::vector<USBDisk> usbDisks;
  Watches watch;
  bool usbHotplug = false;
  TriState caches;
  TriState proxy;
  bool swap = false;
};

struct NetOptions {
  TriState dhcp;
  std::string subnet;
  bool vlans = false;
};

struct Keep {
  std::vector<std::string> files;
  std::string key;
};

// A scenario, and also the record of a checkpoint.
struct Scenario {
  bool fast = false;
  bool fastOnly = false;
  bool manual = false;
  std::vector<std::string> vms;
  std::vector<std::string> helper;
  std::vector<std::string> nets;
  std::vector<std::string> uplinks;
  bool timing = false;
  bool exclusive = false;
  std::string onFail;
  StringList after;
  std::string priority;
  Duration timeout{0};
  std::map<std::string, NetOptions> networks;
  std::map<std::string, FwCfg> fwCfg;
  std::vector<std::string> runnerNets;
  Watches watch;
  std::string from;
  std::vector<std::string> paths;
  std::optional<Keep> keep;
  // Filled by the portal when it expands a run; this program leaves them empty.
  std::string base;
  std::map<std::string, std::string> vars;
  std::map<std::string, std::string> firmware;
};

struct Stage {
  std::string name;
  std::string after;
  std::vector<std::string> locks;
  std::string run;
  std::vector<std::string> secrets;
  std::string gate;
};

struct Release {
  std::string version;
  std::string run;
  std::vector<std::string> secrets;
  std::string approval;
  bool keep = false;
};

struct Trigger {
  std::string until;
};

struct WebPort {
  std::string name;
  bool https = false;
  int port = 0;
};

struct File {
  std::string project;
  std::string repo;
  std::map<std::string, Trigger> triggers;
  std::map<std::string, std::vector<std::string>> matrix;
  Build build;
  Runner runner;
  int64_t parallel = 0;
  std::map<std::string, Template> templates;
  std::map<std::string, Scenario> scenarios;
  std::map<std::string, Scenario> checkpoints;
  std::vector<Stage> stages;
  std::optional<Release> release;

  // The node tree the file was parsed from; empty for a File built in code.
  std::shared_ptr<const Tree> root;

  // The line of the deepest segment of the path that exists in the file;
  // 0 when there is no node tree or no document content.
  int line(const std::vector<std::string>& path) const;
};

}  // namespace morvend::project
