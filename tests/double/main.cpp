// The portal double as a program, for trying morvend and for benchmarks:
//   portal-double --demo                 a small stateful portal, no lab needed
//   portal-double --uploads              receives release uploads (any size,
//                                        hashed as they stream)
//   portal-double --file TARGET=PATH... [--cut-first N]
//                                        serves large files from disk with
//                                        byte ranges, evidence files also in
//                                        their run's detail (the download
//                                        benchmarks)
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "double/demo.hpp"
#include "double/disk_file.hpp"

namespace {

int waitForSignal(const sigset_t& set) {
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool demo = false, uploads = false;
  portal_double::DiskFileServer::Files files;
  long long cutFirst = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--demo") demo = true;
    if (a == "--uploads") uploads = true;
    if (a == "--file" && i + 1 < argc) {
      std::string f = argv[++i];
      auto eq = f.find('=');
      if (eq != std::string::npos) files.emplace_back(f.substr(0, eq), f.substr(eq + 1));
    }
    if (a == "--cut-first" && i + 1 < argc) cutFirst = std::atoll(argv[++i]);
  }
  if (!demo && !uploads && files.empty()) {
    std::cerr
        << "usage: portal-double --demo | --uploads | --file TARGET=PATH... [--cut-first N]\n";
    return 2;
  }
  // Blocked before the server's threads start, so only sigwait sees them.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (!demo && !uploads) {
    portal_double::DiskFileServer server(files, cutFirst);
    std::cout << server.url() << std::endl;
    return waitForSignal(set);
  }
  portal_double::PortalDouble portal;
  if (demo) portal_double::installDemo(portal);
  if (uploads) portal.receiveUploads("/api/");
  std::cout << portal.url() << std::endl;
  return waitForSignal(set);
}
