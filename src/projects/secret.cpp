// A project's secrets: listed by name, set from a file, a pipe or a hidden
// prompt, removed. A value never comes from the command line and is never
// printed.
#include <cerrno>
#include <fstream>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/no_echo.hpp"
#include "cli/output.hpp"
#include "cli/read_file.hpp"
#include "cli/sub_command.hpp"
#include "cli/sys_error.hpp"
#include "portal/client.hpp"
#include "portal/put_raw.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

constexpr std::string_view secretPrefix = "morvend projects secret:";
constexpr size_t maxSecret = 65536;

// clang-format off
constexpr std::string_view secretUsage = R"USAGE(usage:
  morvend projects secret list <project>                     names, sizes, who set them (never values)
  morvend projects secret set <project> <name> [--file f]    the value from stdin (typed: not shown) or a file
  morvend projects secret rm <project> <name>
A secret is what runner.secrets in morvend.yaml lists; the runner reads it
with morvend secret <name>. Values are sealed in morvend and never shown
again. Members of the project and its organization's admins set them.
)USAGE";
// clang-format on

struct apiSecretInfo {
  std::string name;
  int64_t size = 0;
  std::string where;
  std::string updated_by;
  std::string updated_at;
  static constexpr auto fields() {
    return std::tuple{field("name", &apiSecretInfo::name), field("size", &apiSecretInfo::size),
                      field("where", &apiSecretInfo::where),
                      field("updated_by", &apiSecretInfo::updated_by),
                      field("updated_at", &apiSecretInfo::updated_at)};
  }
};

int usage(Context& ctx) {
  err(ctx, secretUsage);
  return 2;
}

Result<std::string> readValue(Context& ctx, const std::string& file) {
  if (!file.empty()) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return fail(fileError("open", file, errno));
    // One byte past the limit at most: a huge file or an endless pipe
    // cannot fill memory before the size check refuses it.
    auto value = readAtMost(f, maxSecret + 1, file);
    std::fclose(f);
    return value;
  }
  if (!stdinIsTerminal(ctx.io)) return readAtMost(ctx.io.in, maxSecret + 1, "standard input");
  err(ctx, "value (not shown): ");
  auto line = readHiddenLine(fileno(ctx.io.in), maxSecret + 1);
  err(ctx, "\n");
  return line;
}

int listSecrets(Context& ctx, const std::string& base, bool json) {
  std::vector<apiSecretInfo> list;
  if (auto st = callInto(ctx, "GET", base, std::nullopt, list); !st)
    return failWith(ctx.io, secretPrefix, st.error());
  if (json) {
    printJSON(ctx.io, toJson(list));
    return 0;
  }
  if (list.empty()) out(ctx, "no secrets\n");
  for (const auto& s : list) {
    std::string by = s.where == "orchestrator" ? "(a file on the orchestrator)" : s.updated_by;
    outf(ctx, "%-28s %7d bytes  %s  %s\n", s.name, s.size, shortTime(s.updated_at), by);
  }
  return 0;
}

}  // namespace

// The value of a secret from the file, a pipe or the terminal (in this order);
// empty and oversized values are refused here, before anything is sent.
Result<std::string> secretValue(Context& ctx, const std::string& file) {
  auto value = readValue(ctx, file);
  if (!value) return value;
  if (value->empty()) return fail("empty value");
  if (value->size() > maxSecret) return fail("a secret is at most 64 KiB");
  return value;
}

int projectSecret(Context& ctx, const Words& words, bool json) {
  if (words.size() < 2) return usage(ctx);
  const std::string& project = words[1];
  const std::string base = projectPath(project) + "/secrets";
  auto remove = [&](Context& ctx, const Words& a) {
    if (auto st = call(ctx, "DELETE", base + "/" + pathEscape(a[1]), std::nullopt, nullptr); !st) {
      return failWith(ctx.io, secretPrefix, st.error());
    }
    outf(ctx, "%s: secret %s removed\n", project, a[1]);
    return 0;
  };
  // The words after the verb: the project first, then the secret's name.
  const SubCommand verbs[] = {
      {"list", exactly(1),
       [&](Context& ctx, const Words&) { return listSecrets(ctx, base, json); }},
      {"set", atLeast(2),
       [&](Context& ctx, const Words& a) {
         auto [file, extra] = flagValue(wordsFrom(a, 2), "--file");
         if (!extra.empty()) return usage(ctx);
         auto value = secretValue(ctx, file);
         if (!value) return failWith(ctx.io, secretPrefix, value.error());
         if (auto st = putRaw(ctx, base + "/" + pathEscape(a[1]), *value); !st)
           return failWith(ctx.io, secretPrefix, st.error());
         outf(ctx, "%s: secret %s set (%d bytes)\n", project, a[1], value->size());
         return 0;
       }},
      {"rm", exactly(2), remove},
      {"remove", exactly(2), remove},
  };
  if (auto code = runSubCommand(ctx, verbs, words)) return *code;
  return usage(ctx);
}

}  // namespace morvend
