// The runner cache and links: hostile archives, chains of links, links
// already on disk, and what save refuses before it sends anything.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "harness/run.hpp"
#include "runner/cache_fixture.hpp"

using namespace morvend_test;
using portal_double::Json;
namespace fs = std::filesystem;

namespace {

// The links below dir that the system resolves to a place outside it.
std::vector<std::string> linksLeadingOut(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  fs::path root = fs::canonical(dir);
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_symlink()) continue;
    auto to = fs::weakly_canonical(e.path()).lexically_relative(root);
    if (to.empty() || *to.begin() == "..") out.push_back(e.path().string());
  }
  return out;
}

TEST_F(CacheTest, HostileArchivesCreateNothingOutside) {
  serveCache();
  struct Case {
    std::string what;
    std::vector<Item> items;
    std::string err;
  } cases[] = {
      {"dot-dot name", {{Item::file, "../evil", "x"}}, "../evil: outside the directory"},
      {"absolute name",
       {{Item::file, "/tmp/evil-abs", "x"}},
       "/tmp/evil-abs: outside the directory"},
      {"climbing name",
       {{Item::dir, "a", ""}, {Item::file, "a/../../evil", "x"}},
       "a/../../evil: outside the directory"},
      {"link out", {{Item::link, "l", "../../etc"}}, "l: a link out of the directory"},
      {"absolute link", {{Item::link, "l", "/etc/passwd"}}, "l: a link out of the directory"},
      {"link to the parent",
       {{Item::dir, "a", ""}, {Item::link, "a/up", "../.."}},
       "a/up: a link out of the directory"},
      {"chain through an earlier link",
       {{Item::link, "d", "."}, {Item::link, "d/x", ".."}},
       "d/x: a link out of the directory"},
      {"chain whose text stays inside",
       {{Item::link, "a", "."}, {Item::link, "b", "a/.."}},
       "b: a link out of the directory"},
      {"a link then a file through it",
       {{Item::dir, "sub", ""}, {Item::link, "l", "sub"}, {Item::file, "l/evil", "x"}},
       "l/evil: a path through a symbolic link"},
      // Each link alone stays inside; s climbs out through t, which comes later.
      {"chain through a later link",
       {{Item::link, "a/b/s", "t/../../.."}, {Item::link, "a/b/t", "../.."}},
       "a/b/s: a link out of the directory"},
      // s was inside through the first t; the second t replaces it.
      {"chain through a replaced link",
       {{Item::dir, "a/b/c", ""},
        {Item::link, "a/t", "b/c"},
        {Item::link, "a/s", "t/../.."},
        {Item::link, "a/t", ".."}},
       "a/s: a link out of the directory"},
      {"a link then a link through it",
       {{Item::link, "l", "."}, {Item::link, "l/m", "x"}},
       "l/m: a path through a symbolic link"},
      {"a link then a directory in its place",
       {{Item::link, "l", "."}, {Item::dir, "l", ""}},
       "l/: a path through a symbolic link"},
      {"a link then a file in place of its directory",
       {{Item::link, "d/l", "."}, {Item::file, "d", "x"}},
       "open d: file exists"},
  };
  for (const auto& c : cases) {
    fs::path root = tmp / "hostile", out = root / "out";
    fs::remove_all(root);
    fs::create_directories(root);
    put("k", craft(c.items));
    auto r = run({"cache", "restore", "k", out.string()});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.err, "morvend cache: " + c.err + "\n") << c.what;
    std::vector<std::string> outside;
    for (auto& e : fs::directory_iterator(root)) {
      if (e.path() != out) outside.push_back(e.path().string());
    }
    EXPECT_TRUE(outside.empty()) << c.what << ": " << outside.front();
    EXPECT_EQ(linksLeadingOut(out), std::vector<std::string>{}) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/evil-abs"));
}

TEST_F(CacheTest, LinksAlreadyInTheDirectoryAreNotFollowed) {
  serveCache();
  fs::path root = tmp / "pre", out = root / "out", away = root / "away";
  fs::create_directories(out);
  fs::create_directories(away);
  fs::create_symlink(away, out / "l");
  put("k", craft({{Item::file, "l/evil", "x"}}));
  auto r = run({"cache", "restore", "k", out.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend cache: l/evil: a path through a symbolic link\n");
  EXPECT_TRUE(fs::is_empty(away));
}

TEST_F(CacheTest, HardLinksAndDevicesAreSkipped) {
  serveCache();
  fs::path out = tmp / "skip";
  put("k", craft({{Item::hardlink, "h", "/etc/passwd"},
                  {Item::chardev, "null", ""},
                  {Item::link, "ok", "./file"},
                  {Item::file, "file", "data"}}));
  auto r = run({"cache", "restore", "k", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "h")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "null")));
  EXPECT_EQ(readFile(out / "ok"), "data");
}

// Links through other links that stay inside are what real trees hold.
TEST_F(CacheTest, LinkChainsThatStayInsideAreKept) {
  serveCache();
  fs::path out = tmp / "chain";
  std::vector<Item> tree = {{Item::file, "versions/1.2/bin/tool", "v1.2"},
                            {Item::link, "current", "versions/1.2"},
                            {Item::link, "bin/tool", "../current/bin/tool"},
                            {Item::link, "bin/self", "../bin/./tool"}};
  put("k", craft(tree));
  auto r = run({"cache", "restore", "k", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(out / "bin/tool"), "v1.2");
  EXPECT_EQ(readFile(out / "bin/self"), "v1.2");
  // In any order: each link is checked against the whole tree.
  std::reverse(tree.begin(), tree.end());
  put("reversed", craft(tree));
  auto rev = run({"cache", "restore", "reversed", (tmp / "reversed").string()});
  ASSERT_EQ(rev.code, 0) << rev.err;
  EXPECT_EQ(readFile(tmp / "reversed/bin/self"), "v1.2");
}

// Restore refuses a link that leads out of its directory; so a save that
// holds one would never restore. It is refused before anything is sent.
TEST_F(CacheTest, SaveRefusesLinksThatRestoreWouldRefuseBeforeSending) {
  serveCache();
  struct Case {
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::vector<std::string> paths;
    std::string err;
  } cases[] = {
      {{{"venv/bin/python", "/usr/bin/python3"}},
       {"venv"},
       "venv/bin/python: an absolute symbolic link (to /usr/bin/python3), which restore refuses: "
       "a cache entry's links must stay inside it"},
      {{{"tools/up", "../../etc"}},
       {"tools"},
       "tools/up: a symbolic link out of the directory (to ../../etc), which restore refuses: a "
       "cache entry's links must stay inside it"},
      // By its text b stays inside; through the link a it climbs out.
      {{{"a", "."}, {"b", "a/.."}},
       {"a", "b"},
       "b: a symbolic link out of the directory (to a/..), which restore refuses: a cache "
       "entry's links must stay inside it"},
      // Packed before t, s climbs out through it all the same.
      {{{"a/b/s", "t/../../.."}, {"a/b/t", "../.."}},
       {"a"},
       "a/b/s: a symbolic link out of the directory (to t/../../..), which restore refuses: a "
       "cache entry's links must stay inside it"},
      // tools/x goes in as cur/x, below the link cur of the same entry.
      {{{"cur", "tools"}},
       {"cur/x", "cur"},
       "cur/x: a path through cur, a symbolic link of the same entry, which restore refuses: "
       "save the path it leads to instead"},
  };
  for (const auto& c : cases) {
    fs::path work = tmp / "links";
    fs::remove_all(work);
    tmp.write("links/venv/pyvenv.cfg", "home = /usr/bin\n");
    tmp.write("links/tools/x", "x");
    fs::create_directories(work / "venv/bin");
    for (const auto& [name, target] : c.links) {
      fs::create_directories((work / name).parent_path());
      fs::create_symlink(target, work / name);
    }
    std::vector<std::string> args{"cache", "save", "k"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    auto r = in(work, args);
    EXPECT_EQ(r.code, 1) << c.err;
    EXPECT_EQ(r.err, "morvend cache: " + c.err + "\n");
  }
  EXPECT_TRUE(portal.requests("PUT", "/run/cache/").empty());
}

// Below a path longer than the system takes whole, a link already there is
// still seen as a link: s climbs out through t.
TEST_F(CacheTest, LinksDeeperThanALongPathAreStillFollowed) {
  serveCache();
  fs::path out = tmp / "deep";
  fs::create_directories(out);
  std::string deep, up;
  int dir = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 24; ++i) {  // 4823 bytes: past PATH_MAX
    std::string part(200, static_cast<char>('a' + i));
    deep += (deep.empty() ? "" : "/") + part;
    up += "../";
    ASSERT_EQ(::mkdirat(dir, part.c_str(), 0755), 0);
    int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(dir);
    dir = next;
  }
  ASSERT_EQ(::symlinkat(up.c_str(), dir, "t"), 0);  // back to out: inside
  ::close(dir);
  put("k", craft({{Item::link, deep + "/s", "t/.."}}));
  auto r = run({"cache", "restore", "k", out.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "morvend cache: " + deep + "/s: a link out of the directory\n");
  // Too deep for the fixture's own clean-up, which goes by whole paths.
  EXPECT_EQ(std::system(("rm -rf '" + out.string() + "'").c_str()), 0);
}

}  // namespace
