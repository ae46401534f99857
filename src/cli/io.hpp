#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/printf.h>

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

template <class... A>
void outf(const char* format, const A&... args) {
  out(fmt::sprintf(format, args...));
}

template <class... A>
void errf(const char* format, const A&... args) {
  err(fmt::sprintf(format, args...));
}

bool stdinIsTerminal();
bool stderrIsTerminal();

}  // namespace morvend
