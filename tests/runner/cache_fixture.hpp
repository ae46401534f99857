#pragma once
// The runner cache's tests share a cache double and hand-made archives.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness/run.hpp"

namespace morvend_test {

class CacheTest : public PortalTest {
 protected:
  // A cache of one entry per key, kept in the test.
  void serveCache();
  void put(const std::string& key, std::string archive);
  RunResult in(const std::filesystem::path& dir, std::vector<std::string> args) {
    return run(args, {.cwd = dir.string()});
  }

  std::shared_ptr<std::map<std::string, std::string>> store_ =
      std::make_shared<std::map<std::string, std::string>>();
};

struct Item {
  enum Kind { file, dir, link, hardlink, chardev } kind;
  std::string name;
  std::string data;    // content, or the link's target
  long mtimeNsec = 0;  // the fraction of the modification time's second
};

// A tar.gz written by hand, entry by entry, as a hostile server could.
std::string craft(const std::vector<Item>& items);
// The same tar stream without gzip around it.
std::string craftTar(const std::vector<Item>& items);

// Names and types in an archive, in order.
std::vector<std::string> listing(const std::string& targz);

}  // namespace morvend_test
