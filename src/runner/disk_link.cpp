/*
 * Reads a symbolic link's text in full. readLinkAt grows its buffer until the text fits. linkBelow
 * uses fstatat without following to tell whether a link stands at a path below a directory. While
 * the rest of the path is too long, it opens one directory at a time. A missing name means no link
 * there, not an error.
 */
#include "runner/disk_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "cli/fd.hpp"
#include "cli/sys_error.hpp"

namespace morvend {

namespace {

// ENOTDIR counts too: a name on the way is not a directory, so nothing can stand below it.
bool nothingThere(int code) {
  return code == ENOENT || code == ENOTDIR;
}

}  // namespace

Result<std::string> readLinkAt(int dir, const std::string& path, const struct stat& st) {
  // The extra byte lets a text of exactly the lstat size read short of the room and be taken at
  // once; a size of 0 starts at PATH_MAX.
  size_t room = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t{PATH_MAX};
  for (;;) {
    std::string text(room, '\0');
    ssize_t n = ::readlinkat(dir, path.c_str(), text.data(), text.size());
    if (n < 0) return fail(fileError("readlink", path, errno));
    // A text that fills the room may go on past it.
    if (static_cast<size_t>(n) < room) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    // A link lstat called 10 bytes that has since grown to 11 fills all 11 and is read again with
    // 22.
    room *= 2;
  }
}

Result<std::optional<std::string>> linkBelow(int dir, const std::string& path) {
  Fd held;
  int at = dir;
  std::string rest = path;
  // Past PATH_MAX the system refuses the path whole (ENAMETOOLONG), which
  // must not read as "no link": the directories are walked instead.
  while (rest.size() >= PATH_MAX) {
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return fail(fileError("lstat", path, ENAMETOOLONG));
    std::string name = rest.substr(0, slash);
    int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && nothingThere(errno)) return std::nullopt;
    if (next < 0) return fail(fileError("open", path, errno));
    held.reset(next);
    at = next;
    rest.erase(0, slash + 1);
  }
  struct stat st {};
  if (::fstatat(at, rest.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (nothingThere(errno)) return std::nullopt;
    return fail(fileError("lstat", path, errno));
  }
  if (!S_ISLNK(st.st_mode)) return std::nullopt;
  auto text = readLinkAt(at, rest, st);
  if (!text) return std::unexpected(text.error());
  return std::optional(std::move(*text));
}

}  // namespace morvend
