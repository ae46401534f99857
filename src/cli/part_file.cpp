#include "cli/part_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace morvend {

namespace {

// A reader that goes away shows as a write error rather than ending the
// process, so the clean-up runs.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
  });
}

constexpr std::string_view letters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t randomLetters = 6;
// Names tried before giving up: each is taken only when a file of that name
// is already there, so more than one is rare.
constexpr int freshTries = 100;

std::string randomWord() {
  unsigned char bytes[randomLetters];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got += static_cast<size_t>(n);
  }
  std::string word;
  for (unsigned char b : bytes) word += letters[b % letters.size()];
  return word;
}

}  // namespace

PartFile::PartFile(std::string name, const PartOptions& o)
    : opts_(o), watch_{std::move(name)}, onSignal_(&removeIfHeld, &watch_) {
  ignoreBrokenPipes();
}

// Runs in the signal handler. While the file is being created its name is
// taken as this file's, there yet or not: the one beside a path is emptied
// for it anyway, and a random name fresh picks can only meet what an earlier
// run left. Afterwards the name goes only while it still is this file.
void PartFile::removeIfHeld(const void* watch) noexcept {
  const auto* w = static_cast<const Watch*>(watch);
  const char* name = w->name.c_str();
  switch (w->phase.load()) {
    case Watch::opening:
      ::unlink(name);
      break;
    case Watch::held: {
      struct stat st {};
      if (::lstat(name, &st) == 0 && st.st_dev == w->dev.load() && st.st_ino == w->ino.load()) {
        ::unlink(name);
      }
      break;
    }
    default:
      break;
  }
}

int PartFile::open(int flags) {
  fd_.reset(::open(name().c_str(), flags | O_RDWR | O_CREAT | O_CLOEXEC, opts_.mode));
  int code = fd_.isOpen() ? 0 : errno;
  struct stat st {};
  if (fd_.isOpen() && ::fstat(fd_.get(), &st) != 0) {
    code = errno;
    fd_.reset();
    ::unlink(name().c_str());
  }
  if (code != 0) {
    watch_.phase.store(Watch::gone);
    return code;
  }
  watch_.dev.store(st.st_dev);
  watch_.ino.store(st.st_ino);
  watch_.phase.store(Watch::held);
  // A signal on another thread may have looked at the guards before ours was
  // armed: then no one else removes this file before the process ends.
  if (RestoreOnSignal::ending()) {
    fd_.reset();
    ::unlink(name().c_str());
    watch_.phase.store(Watch::gone);
    return EINTR;
  }
  return 0;
}

Error PartFile::failed(std::string_view op, int code, const std::string& to) const {
  std::string why = opts_.why(code);
  std::string what = std::string(op) + " " + name();
  if (!to.empty()) what += " " + to;
  return Error::plain(what + ": " + why);
}

Result<std::unique_ptr<PartFile>> PartFile::beside(const std::string& path, const PartOptions& o) {
  std::unique_ptr<PartFile> part(new PartFile(path + ".part", o));
  if (int code = part->open(O_TRUNC); code != 0) return std::unexpected(part->failed("open", code));
  return part;
}

Result<std::unique_ptr<PartFile>> PartFile::fresh(const std::string& folder,
                                                  std::string_view prefix, std::string_view suffix,
                                                  const std::set<std::string>& reserved,
                                                  const PartOptions& o) {
  int code = EEXIST;
  for (int i = 0; i < freshTries && code == EEXIST; ++i) {
    std::string base(prefix);
    base.append(randomWord()).append(suffix);
    if (reserved.contains(base)) continue;
    std::string name = folder;
    name.append("/").append(base);
    std::unique_ptr<PartFile> part(new PartFile(std::move(name), o));
    code = part->open(O_EXCL);
    if (code == 0) return part;
  }
  // The folder is what a user can mend: named with mkstemp's pattern.
  std::string pattern =
      folder + "/" + std::string(prefix) + std::string(randomLetters, 'X') + std::string(suffix);
  return fail("open " + pattern + ": " + o.why(code));
}

PartFile::~PartFile() {
  fd_.reset();
  if (watch_.phase.load() == Watch::held) ::unlink(name().c_str());
  watch_.phase.store(Watch::gone);
}

Status PartFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failed("write", errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status PartFile::close() {
  int fd = fd_.release();
  // Linux frees the descriptor even when close fails: never closed twice.
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(failed("close", errno));
  return {};
}

Status PartFile::moveTo(const std::string& path) {
  if (auto st = close(); !st) return st;
  if (::rename(name().c_str(), path.c_str()) != 0) {
    int code = errno;
    if (opts_.keepWhenMoveFails) watch_.phase.store(Watch::gone);
    return std::unexpected(failed("rename", code, path));
  }
  watch_.phase.store(Watch::gone);
  return {};
}

Status writeWhole(const std::string& path, std::string_view bytes, const PartOptions& o) {
  auto part = PartFile::beside(path, o);
  if (!part) return std::unexpected(part.error());
  if (auto st = (*part)->write(bytes); !st) return st;
  return (*part)->moveTo(path);
}

}  // namespace morvend
