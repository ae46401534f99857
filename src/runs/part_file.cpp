#include "runs/part_file.hpp"

#include "cli/sys_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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

void removeNamed(const void* name) noexcept {
  ::unlink(static_cast<const char*>(name));
}

}  // namespace

PartFile::PartFile(Fd fd, std::string name)
    : fd_(std::move(fd)), name_(std::move(name)), onSignal_(&removeNamed, name_.c_str()) {
  ignoreBrokenPipes();
}

PartFile::~PartFile() {
  close();
  ::unlink(name_.c_str());
}

Result<std::unique_ptr<PartFile>> PartFile::beside(const std::string& path) {
  std::string part = path + ".part";
  Fd fd(::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.isOpen()) return fail(fileError("open", part, errno));
  return std::unique_ptr<PartFile>(new PartFile(std::move(fd), part));
}

Result<std::unique_ptr<PartFile>> PartFile::temporary(const Environment& env) {
  // TMPDIR as it stands: a missing folder or a file there fails the open
  // below with words that name it.
  std::string tmp = env.get("TMPDIR");
  std::string pattern = (tmp.empty() ? std::string("/tmp") : tmp) + "/morvend-evidence-XXXXXX";
  std::string name = pattern;
  Fd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.isOpen()) return fail(fileError("open", pattern, errno));
  return std::unique_ptr<PartFile>(new PartFile(std::move(fd), name));
}

Status PartFile::close() {
  return fd_.close(name_);
}

Status PartFile::moveTo(const std::string& path) {
  if (auto st = close(); !st) return st;
  if (::rename(name_.c_str(), path.c_str()) != 0) {
    return fail(fileError("rename", name_ + " " + path, errno));
  }
  return {};
}

}  // namespace morvend
