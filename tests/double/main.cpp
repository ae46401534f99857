// The portal double as a program: `portal-double --demo [--port N]` serves a
// small stateful portal for trying morvend without a lab;
// `portal-double --file TARGET=PATH [--cut-first N]` serves one large file
// from disk with byte ranges, for the download benchmark.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "double/demo.hpp"
#include "double/disk_file.hpp"

int main(int argc, char** argv) {
  bool demo = false;
  std::string file;
  long long cutFirst = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--demo") demo = true;
    if (a == "--file" && i + 1 < argc) file = argv[++i];
    if (a == "--cut-first" && i + 1 < argc) cutFirst = std::atoll(argv[++i]);
  }
  auto eq = file.find('=');
  if (!demo && eq == std::string::npos) {
    std::cerr << "usage: portal-double --demo | --file TARGET=PATH [--cut-first N]\n";
    return 2;
  }
  // Blocked before the server's threads start, so only sigwait sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (!demo) {
    portal_double::DiskFileServer server(file.substr(0, eq), file.substr(eq + 1), cutFirst);
    std::cout << server.url() << std::endl;
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
  }
  portal_double::PortalDouble portal;
  portal_double::installDemo(portal);
  std::cout << portal.url() << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
