#pragma once
// Runs the built morvend as a separate process, as a user would, and collects
// what it printed and its exit code.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "double/portal_double.hpp"

namespace morvend_test {

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
  // The most memory the process held at once (its peak resident set), in
  // bytes. A process starts as a copy of this one, which counts too: hold
  // no large data here while it starts.
  size_t peakMemory = 0;
};

struct RunOptions {
  std::map<std::string, std::string> env;  // added to (or replacing in) a clean environment
  std::string input;                       // standard input
  std::string cwd;                         // working folder; empty: the current one
  int timeoutSeconds = 120;
};

// The binary with the arguments; the environment holds PATH, HOME, TZ=UTC
// and MORVEND_NO_UPDATE_NOTE=1 unless options override them.
RunResult runMorvend(const std::vector<std::string>& args, const RunOptions& options = {});

// False in a build with AddressSanitizer, whose shadow memory and
// quarantine take several times what the program itself holds: there a
// bound on peak memory says nothing.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool memoryIsMeasured = false;
#else
inline constexpr bool memoryIsMeasured = true;
#endif

// Waits for a child to end: its exit code (128 + the signal's number when a
// signal ended it), and its peak memory in bytes.
int reap(pid_t pid, size_t* peakMemory);

// The built binary's argv and envp, made before a fork: the child of a
// threaded test must not allocate (another thread may hold the allocator's
// lock at the fork), so it only calls exec().
class ExecImage {
 public:
  ExecImage(const std::vector<std::string>& args, const std::vector<std::string>& env);
  [[noreturn]] void exec() const;
  // Starts it with the given descriptors as its standard input, output
  // and error, in cwd (none: this one's); throws when it cannot start.
  pid_t spawn(int in, int out, int err, const char* cwd) const;

 private:
  std::vector<std::string> words_, envs_;
  std::vector<char*> argv_, envp_;
};

// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file below the folder (folders created) and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& p);

// A test with a portal double and a token file, wired to morvend's
// environment: MORVEND_URL, MORVEND_TOKEN_FILE, and for the runner
// MORVEND_API, MORVEND_TOKEN and SCENARIO.
class PortalTest : public ::testing::Test {
 protected:
  PortalTest();
  RunResult run(const std::vector<std::string>& args, RunOptions options = {});

  portal_double::PortalDouble portal;
  TempDir tmp;
  std::string token = "tok-123";
};

}  // namespace morvend_test
