#pragma once
// What a command gets from the world around it: the streams it prints to,
// the clock it waits and dates by, and the environment as it was when the
// program started. main builds one from the process; tests build their own,
// so nothing below a handler reaches for a global or the live environment.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cli/clock.hpp"
#include "cli/duration.hpp"
#include "cli/io.hpp"

namespace morvend {

// Environment variables, read once. A variable set to the empty text is set.
class Environment {
 public:
  // The process's environment as it is now.
  static Environment fromProcess();

  std::optional<std::string> find(std::string_view name) const;
  // The value, or "" when the variable is not set.
  std::string get(std::string_view name) const;
  void set(std::string name, std::string value);

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

// How the portal is reached.
struct PortalSettings {
  std::string base;       // no trailing "/"
  std::string tokenPath;  // the file that holds the API token
  // Value of the client header: "cli", or "mcp" for the MCP server's calls.
  std::string clientKind = "cli";
  // Time limit of one portal call (callTimeout passes its own).
  Duration callTimeout = std::chrono::seconds(60);
};

struct Context {
  Io io;
  Clock* clock = &realClock();
  Environment env;
  PortalSettings portal;
};

inline void out(Context& c, std::string_view text) {
  out(c.io, text);
}
inline void err(Context& c, std::string_view text) {
  err(c.io, text);
}
template <class... A>
void outf(Context& c, const char* format, const A&... args) {
  out(c.io, goSprintf(format, args...));
}
template <class... A>
void errf(Context& c, const char* format, const A&... args) {
  err(c.io, goSprintf(format, args...));
}

}  // namespace morvend
