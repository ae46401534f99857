// Unpacking the cache archive's tar stream. The archive comes from the
// runner API and is treated as hostile: every name is checked before anything is made, parents
// are opened one name at a time without following symbolic links, what
// stands at a target is removed before it is written, never written through,
// and symbolic links are made last, once each is known to stay inside the
// whole tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>

#include <archive.h>
#include <archive_entry.h>

#include "cli/clean_path.hpp"
#include "cli/fd.hpp"
#include "cli/go_printf.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "runner/delayed_links.hpp"
#include "runner/disk_link.hpp"
#include "runner/link_check.hpp"
#include "runner/tar_gz.hpp"

namespace morvend {

namespace {

constexpr size_t readBlock = size_t{256} * 1024;

std::vector<std::string> names(std::string_view rel) {
  std::vector<std::string> out;
  for (auto& part : split(rel, '/')) {
    if (!part.empty() && part != ".") out.push_back(part);
  }
  return out;
}

Status mkdirAll(const std::string& dir) {
  std::string path;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || (dir[i] == '/' && i > 0)) {
      path = dir.substr(0, i);
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        return fail(fileError("mkdir", path, errno));
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return fail(fileError("stat", dir, errno));
  if (!S_ISDIR(st.st_mode)) return fail(fileError("mkdir", dir, ENOTDIR));
  return {};
}

struct Source {
  const ArchiveReader* reader;
  // Not filled with zeros: only what the reader puts in is ever used.
  std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(readBlock);
  std::optional<Error> failed;
};

la_ssize_t readCallback(struct archive* a, void* user, const void** data) {
  auto* s = static_cast<Source*>(user);
  auto n = (*s->reader)(s->buf.get(), readBlock);
  if (!n) {
    s->failed = n.error();
    archive_set_error(a, EIO, "%s", n.error().text.c_str());
    return -1;
  }
  *data = s->buf.get();
  return static_cast<la_ssize_t>(*n);
}

class Extractor {
 public:
  Extractor(const ArchiveReader& reader, Fd root)
      : a_(archive_read_new()), source_{&reader}, root_(std::move(root)) {}
  ~Extractor() { archive_read_free(a_); }
  Extractor(const Extractor&) = delete;
  Extractor& operator=(const Extractor&) = delete;

  Status run() {
    archive_read_support_format_tar(a_);
    if (archive_read_open(a_, &source_, nullptr, readCallback, nullptr) != ARCHIVE_OK) {
      return archiveError();
    }
    for (;;) {
      archive_entry* e = nullptr;
      int rc = archive_read_next_header(a_, &e);
      if (rc == ARCHIVE_EOF) return makeLinks();
      if (rc < ARCHIVE_WARN) return archiveError();
      if (auto s = one(e); !s) return s;
    }
  }

 private:
  Status archiveError() {
    if (source_.failed) return std::unexpected(*source_.failed);
    const char* text = archive_error_string(a_);
    return fail(text ? text : "cannot read the archive");
  }

  Status one(archive_entry* e) {
    const char* raw = archive_entry_pathname(e);
    if (!raw) raw = archive_entry_pathname_utf8(e);
    if (!raw) return fail("an entry without a readable name");
    std::string name = raw;
    if (!staysInside(name)) return fail(goSprintf("%s: outside the directory", name));
    std::string rel = cleanPath(name);
    // Hard links come as regular entries that name another: not unpacked.
    if (archive_entry_hardlink(e)) return {};
    switch (archive_entry_filetype(e)) {
      case AE_IFREG:
        return file(e, name, rel);
      case AE_IFLNK:
        return link(e, name, rel);
      case AE_IFDIR:
        return directory(name, rel, (archive_entry_perm(e) | 0700) & 07777);
      default:
        return {};
    }
  }

  // A held link stands there already as far as later entries go: nothing
  // is made through it, nor a directory in its place.
  Status notThroughHeld(const std::string& name, const std::string& rel, bool dir) const {
    if (links_.through(rel) || (dir && links_.at(rel))) {
      return fail(goSprintf("%s: a path through a symbolic link", name));
    }
    return {};
  }

  // A file or link made (op) at a held link's name replaces it; one at the
  // name of a directory that a held link will stand in cannot be made, as
  // it could not be with the link there.
  Status replaceHeld(const std::string& name, const std::string& rel, std::string_view op) {
    if (auto s = notThroughHeld(name, rel, false); !s) return s;
    if (links_.below(rel)) return fail(fileError(op, name, EEXIST));
    links_.drop(rel);
    return {};
  }

  // Opens (making them when missing, with mode) the first count directories
  // of parts, one name at a time and never through a symbolic link.
  Result<Fd> openParents(const std::string& name, const std::vector<std::string>& parts,
                         size_t count, mode_t mode = 0755) {
    Fd cur(::dup(root_.get()));
    if (cur.get() < 0) return fail(fileError("open", name, errno));
    for (size_t i = 0; i < count; ++i) {
      ::mkdirat(cur.get(), parts[i].c_str(), mode);
      int next =
          ::openat(cur.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        int why = errno;
        struct stat st {};
        if (::fstatat(cur.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
          return fail(goSprintf("%s: a path through a symbolic link", name));
        }
        return fail(fileError("mkdir", name, why));
      }
      cur = Fd(next);
    }
    return cur;
  }

  // Whatever stands at the name goes first: a file or link is unlinked, an
  // empty directory removed.
  static void clear(int dir, const std::string& last) {
    if (::unlinkat(dir, last.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM)) {
      ::unlinkat(dir, last.c_str(), AT_REMOVEDIR);
    }
  }

  Status file(archive_entry* e, const std::string& name, const std::string& rel) {
    auto parts = names(rel);
    if (parts.empty()) return fail(fileError("open", name, EISDIR));
    if (auto s = replaceHeld(name, rel, "open"); !s) return s;
    auto dir = openParents(name, parts, parts.size() - 1);
    if (!dir) return std::unexpected(dir.error());
    const std::string& last = parts.back();
    clear(dir->get(), last);
    mode_t mode = archive_entry_perm(e) & 07777;
    Fd f(::openat(dir->get(), last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode));
    if (f.get() < 0) return fail(fileError("open", name, errno));
    auto s = fill(e, f, name);
    // A file cut short by a failed read or write is not left looking whole.
    if (!s) ::unlinkat(dir->get(), last.c_str(), 0);
    return s;
  }

  Status fill(archive_entry* e, Fd& f, const std::string& name) {
    const void* block = nullptr;
    size_t n = 0;
    la_int64_t offset = 0;
    for (;;) {
      int rc = archive_read_data_block(a_, &block, &n, &offset);
      if (rc == ARCHIVE_EOF) break;
      if (rc < ARCHIVE_WARN) return archiveError();
      if (auto s = writeAt(f.get(), name, static_cast<const char*>(block), n, offset); !s) return s;
    }
    if (archive_entry_size_is_set(e) && ::ftruncate(f.get(), archive_entry_size(e)) != 0) {
      return fail(fileError("write", name, errno));
    }
    timespec at{archive_entry_mtime(e), archive_entry_mtime_nsec(e)};
    timespec times[2] = {at, at};
    ::futimens(f.get(), times);  // a time that cannot be set is no reason to stop
    return f.close(name);
  }

  static Status writeAt(int fd, const std::string& name, const char* p, size_t n,
                        la_int64_t offset) {
    while (n > 0) {
      ssize_t w = ::pwrite(fd, p, n, offset);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(fileError("write", name, errno));
      p += w;
      n -= static_cast<size_t>(w);
      offset += w;
    }
    return {};
  }

  // A link is checked against the tree as it stands (a link that leads
  // out through it is refused at once), then held: made only at the end.
  Status link(archive_entry* e, const std::string& name, const std::string& rel) {
    const char* raw = archive_entry_symlink(e);
    std::string target = raw ? raw : "";
    if (!linkStaysInside(rel, target, lookup())) {
      return fail(goSprintf("%s: a link out of the directory", name));
    }
    // What the system would refuse to make is refused now, as it would be.
    if (target.empty()) return fail(fileError("symlink", name, ENOENT));
    if (target.size() >= PATH_MAX) return fail(fileError("symlink", name, ENAMETOOLONG));
    if (auto s = replaceHeld(name, rel, "symlink"); !s) return s;
    auto parts = names(rel);
    if (parts.empty()) return fail(fileError("symlink", name, EEXIST));
    auto dir = openParents(name, parts, parts.size() - 1);
    if (!dir) return std::unexpected(dir.error());
    clear(dir->get(), parts.back());
    struct stat st {};
    if (::fstatat(dir->get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return fail(fileError("symlink", name, EEXIST));
    }
    return links_.hold({rel, name, std::move(target)});
  }

  // The held links, each checked against all of them and the links already
  // on disk before any is made: the tree they make has no way out.
  Status makeLinks() {
    auto links = links_.inOrder();
    for (const auto* l : links) {
      if (!linkStaysInside(l->rel, l->target, lookup())) {
        return fail(goSprintf("%s: a link out of the directory", l->name));
      }
    }
    for (const auto* l : links) {
      auto parts = names(l->rel);
      auto dir = openParents(l->name, parts, parts.size() - 1);
      if (!dir) return std::unexpected(dir.error());
      if (::symlinkat(l->target.c_str(), dir->get(), parts.back().c_str()) != 0) {
        return fail(fileError("symlink", l->name, errno));
      }
    }
    return {};
  }

  // The tree as it will be: the held links, then what stands on disk.
  LinkLookup lookup() {
    return [this](const std::string& path) -> std::optional<std::string> {
      if (auto held = links_.target(path)) return held;
      auto onDisk = linkBelow(root_.get(), path);
      // A link that cannot be read cannot be shown to stay inside.
      if (!onDisk) return "/";
      return *onDisk;
    };
  }

  Status directory(const std::string& name, const std::string& rel, mode_t mode) {
    if (auto s = notThroughHeld(name, rel, true); !s) return s;
    auto parts = names(rel);
    auto dir = openParents(name, parts, parts.size(), mode);
    if (!dir) return std::unexpected(dir.error());
    return {};
  }

  struct archive* a_;
  Source source_;
  Fd root_;
  DelayedLinks links_;
};

}  // namespace

Status extractTar(const ArchiveReader& reader, const std::string& dir) {
  if (auto s = mkdirAll(dir); !s) return s;
  Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return fail(fileError("open", dir, errno));
  Extractor x(reader, std::move(root));
  return x.run();
}

}  // namespace morvend
