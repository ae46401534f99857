// `evidence`: a file kept with the scenario's evidence, streamed from disk.
#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

int cmdEvidence(Context& ctx, const Words& words) {
  if (words.empty()) {
    err(ctx, "usage: morvend evidence <file> [name]\n");
    return 2;
  }
  // The file is opened before any request, so an unreadable file fails without contacting the
  // runner API.
  auto file = FileBody::open(words[0]);
  if (!file) return failWith(ctx.io, "morvend evidence:", file.error());
  std::string name = words.size() > 1 ? words[1] : words[0];
  // Only the last name of the path is kept, so "logs/a.txt" is stored as "a.txt".
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  std::string path = "/run/evidence?" + encodeQuery({{"scenario", recordAs(ctx)}, {"name", name}});
  auto answer = runAPIRaw(ctx, "POST", path, file->body());
  if (!answer) return failWith(ctx.io, "morvend evidence:", answer.error());
  return 0;
}

}  // namespace morvend
