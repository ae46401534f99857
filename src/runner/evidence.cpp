// `evidence`: a file kept with the scenario's evidence, streamed from disk.
#include "cli/escape.hpp"
#include "cli/io.hpp"
#include "cli/output.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

int cmdEvidence(const Words& words) {
  if (words.empty()) {
    err("usage: morvend evidence <file> [name]\n");
    return 2;
  }
  auto file = FileBody::open(words[0]);
  if (!file) return failWith("morvend evidence:", file.error());
  std::string name = words.size() > 1 ? words[1] : words[0];
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  std::string path = "/run/evidence?" + encodeQuery({{"scenario", recordAs()}, {"name", name}});
  auto answer = runAPIRaw("POST", path, file->body());
  if (!answer) return failWith("morvend evidence:", answer.error());
  return 0;
}

}  // namespace morvend
