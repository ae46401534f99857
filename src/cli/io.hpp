#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/go_printf.hpp"

namespace morvend {

// The three streams a command uses. Unit tests point them at memory files;
// the program uses the standard streams.
struct Io {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* in = stdin;
  // The first failed write to out; 0 while all went through.
  int outErrno = 0;
};

void out(Io& io, std::string_view text);
void err(Io& io, std::string_view text);

// Formatted output; %-20s and the like pad by runes (goSprintf).
template <class... A>
void outf(Io& io, const char* format, const A&... args) {
  out(io, goSprintf(format, args...));
}

template <class... A>
void errf(Io& io, const char* format, const A&... args) {
  err(io, goSprintf(format, args...));
}

bool stdinIsTerminal(const Io& io);
bool stderrIsTerminal(const Io& io);

}  // namespace morvend
