#pragma once
// The local file an evidence download writes into: removed on every way out
// unless it was moved into place, also when a signal ends the process, so an
// interrupted download never leaves a partial file behind. Several may be
// open at once (`runs evidence --all` fetches files side by side).
#include <memory>
#include <string>

#include "cli/context.hpp"
#include "cli/error.hpp"
#include "cli/fd.hpp"
#include "cli/restore_on_signal.hpp"

namespace morvend {

class PartFile {
 public:
  // "<path>.part", emptied, rw-r--r--.
  static Result<std::unique_ptr<PartFile>> beside(const std::string& path);
  // A new file "morvend-evidence-..." in the system's temporary folder.
  static Result<std::unique_ptr<PartFile>> temporary(const Environment& env);

  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  Status close();
  // Closes the file and renames it to path, replacing a file of that name.
  Status moveTo(const std::string& path);

 private:
  PartFile(Fd fd, std::string name);

  Fd fd_;
  const std::string name_;  // read by the signal handler: never changes
  RestoreOnSignal onSignal_;
};

}  // namespace morvend
