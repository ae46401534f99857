// Release files put straight into the portal: each streamed once from disk,
// hashed on the way, and accepted only when the portal got the same bytes.
#include <cerrno>
#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/fd.hpp"
#include "cli/output.hpp"
#include "cli/progress.hpp"
#include "cli/sha256.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/client.hpp"
#include "portal/request.hpp"
#include "portal/transport.hpp"
#include "projects/projects.hpp"

namespace morvend {

namespace {

// This becomes req.timeout, so one file's upload may take up to three hours.
constexpr auto uploadLimit = std::chrono::hours(3);

// The portal's reply: the SHA-256 it computed over the received bytes, or an error text.
struct apiUploadResult {
  std::string sha256;
  std::string error;
  static constexpr auto fields() {
    return std::tuple{field("sha256", &apiUploadResult::sha256),
                      field("error", &apiUploadResult::error)};
  }
};

}  // namespace

Status uploadOne(Context& ctx, const PortalAccess& access, const std::string& project,
                 const std::string& tag, const std::string& path) {
  // O_CLOEXEC keeps the descriptor from passing to processes this one starts.
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.isOpen()) return fail(fileError("open", path, errno));
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return fail(fileError("stat", path, errno));
  // The size is read once and announced as sourceLength; the source never hands over more than
  // this.
  const int64_t total = st.st_size;
  // The portal sees only the last path component, so "out/app.tar" is stored as "app.tar".
  const std::string name = std::filesystem::path(path).filename().string();

  Sha256 digest;
  Progress progress(ctx, name, total);
  int64_t sent = 0;
  HttpRequest req = newRequest(ctx, access.base, access.token, "PUT",
                               "/api/projects/" + pathEscape(project) + "/releases/" +
                                   pathEscape(tag) + "/files/" + pathEscape(name),
                               ClientHeader::omit);
  req.headers.emplace_back("Content-Type: application/octet-stream");
  req.sourceLength = total;
  // The digest sees exactly the bytes handed to the transport, no more than
  // the announced length; a file that shrinks underway is an error.
  req.source = [&](char* buf, size_t n) -> Result<size_t> {
    // For total 10, sent 8 and n 4096, want is 2; once sent reaches total, 0 ends the body.
    size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), total - sent));
    if (want == 0) return size_t{0};
    ssize_t read;
    do {
      read = ::read(file.get(), buf, want);
    } while (read < 0 && errno == EINTR);
    if (read < 0) return fail(fileError("read", path, errno));
    // A read of 0 before total is reached means the file got shorter after fstat.
    if (read == 0) return fail(goSprintf("%s shrank while it was being sent", path));
    auto got = static_cast<size_t>(read);
    digest.update(std::string_view(buf, got));
    sent += static_cast<int64_t>(got);
    progress.advance(static_cast<int64_t>(got));
    return got;
  };
  req.timeout = uploadLimit;
  // The response body is capped at 1 MiB.
  req.maxBody = size_t{1} << 20;
  // Timing starts just before the request, so open and fstat are not counted.
  const auto started = ctx.clock->now();
  auto resp = httpDo(req);
  // The progress display is finished before the error check, so it ends on failure too.
  progress.done();
  if (!resp) return std::unexpected(resp.error());

  apiUploadResult answer;
  (void)decodeJsonText(resp->body, answer);
  if (resp->status < 200 || resp->status > 299) {
    std::string text = answer.error.empty() ? resp->statusText() : answer.error;
    return fail(std::string(trimSpace(text)));
  }
  std::string local = digest.hex();
  // An empty or different portal hash both fail; only an exact match of the hex strings passes.
  if (answer.sha256 != local) {
    return fail(
        goSprintf("morvend got checksum %s, the file has %s: send it again", answer.sha256, local));
  }
  double seconds = std::chrono::duration<double>(ctx.clock->now() - started).count();
  // MB here means bytes divided by 1048576, so 5242880 bytes prints as 5.0 MB.
  outf(ctx, "%s  %s  (%.1f MB in %.0f s)\n", local, name, static_cast<double>(total) / 1048576,
       seconds);
  return {};
}

int projectUpload(Context& ctx, const Words& words) {
  // Needs the project, the tag and at least one file.
  if (words.size() < 3) {
    err(ctx, "usage: morvend projects upload <project> <tag> <file>...\n");
    return 2;
  }
  auto access = portal(ctx);
  if (!access) return failWith(ctx.io, "morvend projects upload:", access.error());
  // Files go one at a time in the order given. The first failure stops the loop, after earlier
  // files have already been sent.
  for (size_t i = 2; i < words.size(); ++i) {
    if (auto st = uploadOne(ctx, *access, words[0], words[1], words[i]); !st) {
      errf(ctx, "morvend projects upload: %s: %s\n", words[i], st.error().text);
      return 1;
    }
  }
  return 0;
}

}  // namespace morvend
