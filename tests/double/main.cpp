// The portal double as a program: `portal-double --demo [--port N]` serves a
// small stateful portal for trying morvend without a lab; `--uploads` only
// receives release uploads (any size, hashed as they stream), for benchmarks.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "double/demo.hpp"

int main(int argc, char** argv) {
  bool demo = false, uploads = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--demo") demo = true;
    if (a == "--uploads") uploads = true;
  }
  if (!demo && !uploads) {
    std::cerr << "usage: portal-double --demo | --uploads\n";
    return 2;
  }
  // Blocked before the server's threads start, so only sigwait sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  portal_double::PortalDouble portal;
  if (demo) portal_double::installDemo(portal);
  if (uploads) portal.receiveUploads("/api/");
  std::cout << portal.url() << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
