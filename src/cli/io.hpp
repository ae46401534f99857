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
};

Io& io();

void out(std::string_view text);
void err(std::string_view text);

// Formatted output; %-20s and the like pad by runes (goSprintf).
template <class... A>
void outf(const char* format, const A&... args) {
  out(goSprintf(format, args...));
}

template <class... A>
void errf(const char* format, const A&... args) {
  err(goSprintf(format, args...));
}

bool stdinIsTerminal();
bool stderrIsTerminal();

}  // namespace morvend
