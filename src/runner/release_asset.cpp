// `morvend release-asset`: one file of one of the project's releases,
// streamed into "<out>.part" and moved into place once it is whole.
#include <cstdlib>
#include <memory>
#include <optional>

#include "cli/context.hpp"
#include "cli/output.hpp"
#include "cli/part_file.hpp"
#include "cli/progress.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/answer_excerpt.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

namespace {

constexpr auto releaseLimit = std::chrono::seconds(5400);

int releaseFail(Context& ctx, const Error& e) {
  return failWith(ctx.io, "morvend release-asset:", e);
}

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
  std::unique_ptr<PartFile> part;
  int64_t written = 0;
  Progress progress(ctx, output, -1);
  int status = 0;
  int64_t declared = 0;
  AnswerExcerpt errorBody;
  std::optional<Error> fileError;  // the part file could not be opened or written
  req->headers.emplace_back("Accept-Encoding: identity");
  req->onHead = [&](const HttpResponse& head) {
    status = head.status;
    if (status != 200) return;
    auto opened = PartFile::beside(output, {.mode = 0666, .keepWhenMoveFails = true});
    if (!opened) {
      fileError = opened.error();
      return;
    }
    part = std::move(*opened);
    declared = std::atoll(head.header("Content-Length").c_str());
    if (declared > 0) progress.setTotal(declared);
  };
  req->sink = [&](std::string_view piece) {
    if (status != 200) {
      return errorBody.add(piece);
    }
    if (!part) return false;
    if (auto st = part->write(piece); !st) {
      fileError = st.error();
      return false;
    }
    written += static_cast<int64_t>(piece.size());
    progress.advance(static_cast<int64_t>(piece.size()));
    return true;
  };
  auto resp = httpDo(*req);
  progress.done();
  // From here on every way out but the last removes the part file with it.
  if (fileError) return releaseFail(ctx, *fileError);
  auto shortBy = [&] { return declared > 0 && written != declared; };
  auto shortError = [&] {
    return Error::plain(goSprintf("got %d of %d bytes", written, declared));
  };
  if (!resp) {
    if (status != 200) return releaseFail(ctx, resp.error());
    // An answer cut off before its declared length is told by the counts.
    return releaseFail(ctx, shortBy() ? shortError() : resp.error());
  }
  if (resp->status != 200 || !part) {
    errf(ctx, "morvend release-asset: %s %s\n", resp->statusText(), trimSpace(errorBody.text()));
    return 1;
  }
  if (auto st = part->close(); !st) return releaseFail(ctx, st.error());
  if (shortBy()) return releaseFail(ctx, shortError());
  if (auto st = part->moveTo(output); !st) return releaseFail(ctx, st.error());
  errf(ctx, "%s: %d bytes\n", output, written);
  return 0;
}

}  // namespace morvend
