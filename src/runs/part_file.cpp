#include "runs/part_file.hpp"

#include "cli/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

namespace morvend {

namespace {

// The names of the files open now, where a signal handler can read them
// without allocating or locking: a slot's name is written before it is
// armed and the handler reads only armed slots.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};
  char name[4096];
};
constexpr int slotCount = 16;
Slot slots[slotCount];

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removePendingAndDie(int sig) {
  for (auto& s : slots) {
    if (s.armed.load()) ::unlink(s.name);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Once for the process: with several files open at once, saving and putting
// back the handlers per file would race, and the command ends soon after.
void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = removePendingAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : endingSignals) sigaction(sig, &sa, nullptr);
    // A reader that goes away shows as a write error, so the clean-up runs.
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
  });
}

int arm(const std::string& name) {
  if (name.size() >= sizeof slots[0].name) return -1;
  installHandlers();
  for (int i = 0; i < slotCount; ++i) {
    bool free = false;
    if (!slots[i].taken.compare_exchange_strong(free, true)) continue;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].armed.store(true);
    return i;
  }
  return -1;
}

void disarm(int slot) {
  if (slot < 0) return;
  slots[slot].armed.store(false);
  slots[slot].taken.store(false);
}

}  // namespace

PartFile::PartFile(int fd, std::string name) : fd_(fd), name_(std::move(name)), slot_(arm(name_)) {}

PartFile::~PartFile() {
  close();
  ::unlink(name_.c_str());
  disarm(slot_);
}

Result<std::unique_ptr<PartFile>> PartFile::beside(const std::string& path) {
  std::string part = path + ".part";
  int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(fmt::format("open {}: {}", part, std::strerror(errno)));
  return std::unique_ptr<PartFile>(new PartFile(fd, part));
}

Result<std::unique_ptr<PartFile>> PartFile::temporary(const Environment& env) {
  // TMPDIR as it stands: a missing folder or a file there fails the open
  // below with words that name it.
  std::string tmp = env.get("TMPDIR");
  std::string pattern = (tmp.empty() ? std::string("/tmp") : tmp) + "/morvend-evidence-XXXXXX";
  std::string name = pattern;
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return osError("open", pattern, errno);
  return std::unique_ptr<PartFile>(new PartFile(fd, name));
}

Status PartFile::close() {
  if (fd_ < 0) return {};
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return fail(fmt::format("close {}: {}", name_, std::strerror(errno)));
  return {};
}

Status PartFile::moveTo(const std::string& path) {
  if (auto st = close(); !st) return st;
  if (::rename(name_.c_str(), path.c_str()) != 0) {
    return fail(fmt::format("rename {} {}: {}", name_, path, std::strerror(errno)));
  }
  return {};
}

}  // namespace morvend
