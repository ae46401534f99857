#pragma once
// `morvend mcp` as a live process that a test talks to line by line, as an
// agent host does: write a request, read what comes back, write the next.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/run.hpp"
#include "support/environment.hpp"

namespace morvend_test {

class McpProcess {
 public:
  // `addressSpace`, when not 0, is the process's limit of virtual memory in
  // bytes (RLIMIT_AS): an allocation beyond it fails as on a full machine.
  McpProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             size_t addressSpace = 0);
  ~McpProcess();
  McpProcess(const McpProcess&) = delete;
  McpProcess& operator=(const McpProcess&) = delete;

  void send(const std::string& line);  // "\n" is added

  // The next line of output; none once the output has ended. Waits at most
  // a minute, which only a server that hangs takes (the test then fails).
  std::optional<std::string> line();
  // The next line as JSON (null, and the test fails, when there is none).
  portal_double::Json message();

  // Ends standard input, as a host that goes away does.
  void closeInput();
  // True when the output ends within that time (the server is ending).
  bool outputEndsWithin(std::chrono::milliseconds d);

  // Ends standard input and reads the output to its end: the lines not yet
  // read, and the exit code.
  struct End {
    std::vector<std::string> lines;
    std::string err;
    int code = -1;
    size_t peakMemory = 0;  // as RunResult has it
  };
  End finish();

 private:
  bool fill(int waitMs);  // reads what is there; false at the end of output

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, errFd_ = -1;
  std::string buffered_, err_;
  size_t scanned_ = 0;  // bytes of buffered_ known to hold no line end
  bool outOpen_ = true;
};

}  // namespace morvend_test
