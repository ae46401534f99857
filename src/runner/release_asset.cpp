// `morvend release-asset`: one file of one of the project's releases,
// streamed into "<out>.part" and moved into place once it is whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/context.hpp"
#include "cli/fd.hpp"
#include "cli/output.hpp"
#include "cli/progress.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

namespace {

constexpr size_t errorBodyLimit = 4096;
constexpr auto releaseLimit = std::chrono::seconds(5400);

int releaseFail(Context& ctx, const Error& e) {
  return failWith(ctx.io, "morvend release-asset:", e);
}

struct PartFile {
  std::string path;
  Fd fd;
  int64_t written = 0;
  std::optional<Error> failed;

  Status open() {
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.isOpen()) return fail(fileError("open", path, errno));
    return {};
  }
  bool write(std::string_view piece) {
    while (!piece.empty()) {
      ssize_t n = ::write(fd.get(), piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = Error::plain(fileError("write", path, errno));
        return false;
      }
      piece.remove_prefix(static_cast<size_t>(n));
      written += n;
    }
    return true;
  }
  Status close() { return fd.close(path); }
};

}  // namespace

int cmdReleaseAsset(Context& ctx, const Words& words) {
  auto [output, rest] = flag(words, "-o");
  if (rest.size() != 2) {
    err(ctx, "usage: morvend release-asset <tag> <file> [-o out]\n");
    return 2;
  }
  if (!insideRun(ctx)) {
    err(ctx, "morvend release-asset: works inside a run (MORVEND_API, MORVEND_TOKEN)\n");
    return 1;
  }
  auto req = runnerRequest(ctx, "GET", "/run/release/" + rest[0] + "/" + rest[1], releaseLimit);
  if (!req) return releaseFail(ctx, req.error());
  if (output.empty()) output = rest[1];
  PartFile part{output + ".part"};
  Progress progress(ctx, output, -1);
  int status = 0;
  int64_t declared = 0;
  std::string errorBody;
  std::optional<Error> openError;
  req->headers.emplace_back("Accept-Encoding: identity");
  req->onHead = [&](const HttpResponse& head) {
    status = head.status;
    if (status != 200) return;
    if (auto st = part.open(); !st) openError = st.error();
    declared = std::atoll(head.header("Content-Length").c_str());
    if (declared > 0) progress.setTotal(declared);
  };
  req->sink = [&](std::string_view piece) {
    if (status != 200) {
      errorBody.append(piece.substr(0, errorBodyLimit - errorBody.size()));
      return errorBody.size() < errorBodyLimit;
    }
    if (openError) return false;
    progress.advance(static_cast<int64_t>(piece.size()));
    return part.write(piece);
  };
  auto resp = httpDo(*req);
  progress.done();
  auto dropPart = [&](const Error& e) {
    part.close();
    std::remove(part.path.c_str());
    return releaseFail(ctx, e);
  };
  if (openError) return releaseFail(ctx, *openError);
  auto shortBy = [&] { return declared > 0 && part.written != declared; };
  auto shortError = [&] {
    return Error::plain(goSprintf("got %d of %d bytes", part.written, declared));
  };
  if (!resp) {
    if (status != 200) return releaseFail(ctx, resp.error());
    // An answer cut off before its declared length is told by the counts.
    return dropPart(!part.failed && shortBy() ? shortError() : resp.error());
  }
  if (resp->status != 200) {
    errf(ctx, "morvend release-asset: %s %s\n", resp->statusText(), trimSpace(errorBody));
    return 1;
  }
  if (part.failed) return dropPart(*part.failed);
  if (auto st = part.close(); !st) return dropPart(st.error());
  if (shortBy()) return dropPart(shortError());
  if (std::rename(part.path.c_str(), output.c_str()) != 0) {
    return releaseFail(ctx, Error::plain(fileError("rename", part.path, errno)));
  }
  errf(ctx, "%s: %d bytes\n", output, part.written);
  return 0;
}

}  // namespace morvend
