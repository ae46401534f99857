/*
 * Fetches the portal's fit for a project. When a file is named, its text is POSTed for the portal
 * to judge; otherwise a GET asks about the project's file in the repository. The answer's raw text
 * is kept next to its decoded form.
 */
#include "portal/fit.hpp"
#include "cli/context.hpp"

#include "cli/escape.hpp"
#include "cli/read_file.hpp"
#include "portal/call_text.hpp"

namespace morvend {

Result<fetchedFit> getFit(Context& ctx, const std::string& project, const std::string& file) {
  const std::string path = "/api/projects/" + pathEscape(project) + "/fit";
  Result<std::string> raw;
  if (!file.empty()) {
    // The file goes as it is: the portal reads it, not this program.
    auto text = readFileUpTo(file, projectFileMax, "a project file");
    if (!text) return std::unexpected(text.error());
    raw = callText(ctx, "POST", path, Json{{"yaml", *text}});
  } else {
    raw = callText(ctx, "GET", path, std::nullopt);
  }
  if (!raw) return std::unexpected(raw.error());
  // The raw text is moved in first and decoded from there, so what `--json` prints is exactly what
  // was decoded.
  fetchedFit got{{}, std::move(*raw)};
  if (auto st = decodeJsonText(got.raw, got.fit); !st) return std::unexpected(st.error());
  return got;
}

}  // namespace morvend
