#include "cli/io.hpp"

#include <unistd.h>

namespace morvend {

Io& io() {
  static Io streams;
  return streams;
}

void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), io().out); }

void err(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), io().err);
  std::fflush(io().err);
}

bool stdinIsTerminal() { return isatty(fileno(io().in)) == 1; }
bool stderrIsTerminal() { return isatty(fileno(io().err)) == 1; }

}  // namespace morvend
