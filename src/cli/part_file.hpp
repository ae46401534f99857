#pragma once
// A file that arrives from the network is written under a name of its own and
// moved into place only once it is whole. On every other way out it is
// removed, also when a signal ends the process, so an interrupted command
// leaves nothing half written. Several may be open at once, on several
// threads.
//
// The signal's clean-up removes a name only while it holds this file: once
// the file was moved into place, or another file took the name, a signal
// leaves that name alone.
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "cli/error.hpp"
#include "cli/fd.hpp"
#include "cli/restore_on_signal.hpp"
#include "cli/sys_error.hpp"

namespace morvend {

struct PartOptions {
  mode_t mode = 0644;  // before the process's file-creation mask
  // The words of a failed system call: errnoText, or errnoTextAsIs for the
  // messages that have always read that way.
  std::string (*why)(int) = errnoText;
  // A whole file whose final rename failed stays under its own name, for
  // the user to move by hand, rather than being fetched again.
  bool keepWhenMoveFails = false;
};

class PartFile {
 public:
  // "<path>.part", emptied.
  static Result<std::unique_ptr<PartFile>> beside(const std::string& path,
                                                  const PartOptions& o = {});
  // A new file in folder named prefix, random letters and suffix, none of
  // `reserved` (the names other files are about to take there): no file
  // moved into that folder can land on it, and it lands on none.
  static Result<std::unique_ptr<PartFile>> fresh(const std::string& folder, std::string_view prefix,
                                                 std::string_view suffix,
                                                 const std::set<std::string>& reserved = {},
                                                 const PartOptions& o = {});

  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return watch_.name; }
  Status write(std::string_view bytes);
  Status close();
  // Closes the file and renames it to path, replacing a file of that name.
  Status moveTo(const std::string& path);

 private:
  // What the signal handler reads, lock-free.
  struct Watch {
    enum Phase : int { opening, held, gone };
    const std::string name;  // never changes
    std::atomic<int> phase{opening};
    std::atomic<dev_t> dev{0};
    std::atomic<ino_t> ino{0};
  };
  static void removeIfHeld(const void* watch) noexcept;

  PartFile(std::string name, const PartOptions& o);
  int open(int flags);  // 0, or the errno of the failure
  // "op name: why", or "op name to: why"
  Error failed(std::string_view op, int code, const std::string& to = "") const;

  const PartOptions opts_;
  Fd fd_;
  Watch watch_;
  RestoreOnSignal onSignal_;  // after watch_: armed before the file exists
};

// bytes into path by way of "<path>.part": a reader never sees half of it, and
// a failure leaves path as it was.
Status writeWhole(const std::string& path, std::string_view bytes, const PartOptions& o = {});

}  // namespace morvend
