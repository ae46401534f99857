/*
 * Walks a path depth first without following symbolic links, and calls the visitor on each entry
 * before its children. Each entry is lstat'ed and a link's text is read; a directory's names are
 * listed and sorted. The first error from any step, or from the visitor, ends the walk.
 */
#include "runner/tree_walk.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "cli/clean_path.hpp"
#include "cli/sys_error.hpp"
#include "runner/disk_link.hpp"

namespace morvend {

namespace {

Result<std::vector<std::string>> listDir(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(path.c_str()), closedir);
  if (!d) return fail(fileError("open", path, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, so errno is cleared first and checked
  // after the loop.
  errno = 0;
  while (dirent* e = readdir(d.get())) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  if (errno != 0) return fail(fileError("readdirent", path, errno));
  std::sort(names.begin(), names.end());
  return names;
}

// dir/leaf, built in one allocation: the walk makes two for every entry.
std::string under(const std::string& dir, const std::string& leaf) {
  std::string p;
  p.reserve(dir.size() + 1 + leaf.size());
  return p.append(dir).append(1, '/').append(leaf);
}

Status walk(const std::string& path, const std::string& name,
            const std::function<Status(const WalkEntry&)>& visit) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return fail(fileError("lstat", path, errno));
  std::string target;
  if (S_ISLNK(st.st_mode)) {
    auto t = readLinkAt(AT_FDCWD, path, st);
    if (!t) return std::unexpected(t.error());
    target = std::move(*t);
  }
  // A visitor error stops the walk before a directory is listed.
  if (auto s = visit(WalkEntry{path, name, st, target}); !s) return s;
  if (!S_ISDIR(st.st_mode)) return {};
  auto names = listDir(path);
  if (!names) return std::unexpected(names.error());
  for (const auto& child : *names) {
    // The path used for opening keeps its given form, while the name goes through cleanPath at
    // each level. The root's name is the path exactly as given.
    if (auto s = walk(under(path, child), cleanPath(under(name, child)), visit); !s) return s;
  }
  return {};
}

}  // namespace

Status walkTree(const std::string& path, const std::function<Status(const WalkEntry&)>& visit) {
  return walk(path, path, visit);
}

}  // namespace morvend
