// Packing the cache archive's tar stream: libarchive writes the headers
// (ustar, or pax where a field does not fit), a directory's header is mended
// (no trailing "/"), and the bytes go on to the writer as they come, for the
// compression stage to take.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <archive.h>
#include <archive_entry.h>

#include "cli/clean_path.hpp"
#include "cli/fd.hpp"
#include "cli/go_printf.hpp"
#include "cli/sys_error.hpp"
#include "runner/link_check.hpp"
#include "runner/tar_dir_name.hpp"
#include "runner/tar_gz.hpp"
#include "runner/tree_walk.hpp"

namespace morvend {

namespace {

constexpr size_t copyBlock = size_t{256} * 1024;

// What libarchive writes goes on to the writer, except a directory's
// header, held until it is whole and then mended.
struct TarOut {
  const ArchiveWriter* writer;
  bool holding = false;
  std::string held;
  std::optional<Error> failed;  // the writer's own error, kept whole
};

la_ssize_t tarCallback(struct archive* a, void* user, const void* data, size_t n) {
  auto* t = static_cast<TarOut*>(user);
  std::string_view bytes(static_cast<const char*>(data), n);
  if (t->holding) {
    t->held.append(bytes);
    return static_cast<la_ssize_t>(n);
  }
  if (t->failed) {
    archive_set_error(a, EIO, "%s", t->failed->text.c_str());
    return -1;
  }
  if (auto st = (*t->writer)(bytes); !st) {
    t->failed = st.error();
    archive_set_error(a, EIO, "%s", st.error().text.c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(n);
}

class Packer {
 public:
  explicit Packer(const ArchiveWriter& writer) : a_(archive_write_new()), out_{&writer} {}
  // Freeing an archive closes it, which writes its end: after a packing
  // error that would hand the writer a whole, valid archive of only what
  // was packed so far. Unless closed, nothing more goes out.
  ~Packer() {
    if (!closed_ && !out_.failed) out_.failed = Error::plain("the archive was abandoned");
    archive_write_free(a_);
  }
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  Status open() {
    // No blocking: every header reaches the callback as its own write, so a
    // directory's can be held and mended; the compression stage buffers.
    if (archive_write_set_format_pax_restricted(a_) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(a_, 0) != ARCHIVE_OK ||
        archive_write_open2(a_, &out_, nullptr, tarCallback, nullptr, nullptr) != ARCHIVE_OK) {
      return archiveError();
    }
    return {};
  }

  Status walk(const std::string& path) {
    return walkTree(path, [&](const WalkEntry& e) { return entry(e); });
  }

  // The links are checked again as they were packed (the tree may have
  // changed since the first look), each against all the others: one that
  // leads out leaves the archive without its end.
  Status close(const std::vector<std::string>& paths) {
    if (auto s = links_.check(paths); !s) return s;
    if (archive_write_close(a_) != ARCHIVE_OK) return archiveError();
    closed_ = true;
    return {};
  }

 private:
  Status archiveError() {
    if (out_.failed) return std::unexpected(*out_.failed);
    const char* text = archive_error_string(a_);
    return fail(text ? text : "cannot write the archive");
  }

  Status entry(const WalkEntry& w) {
    const struct stat& st = w.info;
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_copy_stat(e.get(), &st);
    archive_entry_set_pathname(e.get(), w.name.c_str());
    // Whole seconds only, and no access or change times: nothing that would
    // force pax records on every entry.
    archive_entry_set_mtime(e.get(), st.st_mtime, 0);
    archive_entry_unset_atime(e.get());
    archive_entry_unset_ctime(e.get());
    archive_entry_unset_birthtime(e.get());
    Fd fd;
    if (S_ISLNK(st.st_mode)) {
      if (auto s = links_.add(w.name, w.target); !s) return s;
      archive_entry_set_symlink(e.get(), w.target.c_str());
      archive_entry_set_size(e.get(), 0);
    } else if (S_ISREG(st.st_mode)) {
      fd.reset(::open(w.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!fd.isOpen()) return fail(fileError("open", w.path, errno));
    } else {
      archive_entry_set_size(e.get(), 0);
    }
    if (auto s = header(e.get(), S_ISDIR(st.st_mode)); !s) return s;
    if (fd.isOpen()) return copy(fd.get(), w.path, st.st_size);
    return {};
  }

  Status header(archive_entry* e, bool dir) {
    // The previous entry's padding goes out first, so that what a
    // directory's header writes is its header alone.
    if (archive_write_finish_entry(a_) < ARCHIVE_WARN) return archiveError();
    out_.holding = dir;
    int rc = archive_write_header(a_, e);
    out_.holding = false;
    if (rc < ARCHIVE_WARN) return archiveError();
    if (!dir) return {};
    stripDirSlash(out_.held);
    auto s = (*out_.writer)(out_.held);
    out_.held.clear();
    if (!s) out_.failed = s.error();
    return s;
  }

  Status copy(int fd, const std::string& path, int64_t size) {
    buf_.resize(copyBlock);
    int64_t total = 0;
    for (;;) {
      ssize_t n = ::read(fd, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(fileError("read", path, errno));
      if (n == 0) break;
      total += n;
      if (total > size) break;
      if (archive_write_data(a_, buf_.data(), static_cast<size_t>(n)) < 0) return archiveError();
    }
    // The header already promised the size: a file that changes while it is
    // packed would leave a wrong entry.
    if (total != size) return fail(goSprintf("%s: changed while it was packed", path));
    return {};
  }

  struct archive* a_;
  TarOut out_;
  SavedLinks links_;
  std::vector<char> buf_;
  bool closed_ = false;
};

}  // namespace

Status refuseOutwardLinks(const std::vector<std::string>& paths) {
  SavedLinks links;
  std::optional<Error> refused;
  for (const auto& path : paths) {
    // What cannot be walked is left to the packing, which reports it.
    if (!staysInside(path)) return {};
    auto walked = walkTree(path, [&](const WalkEntry& e) -> Status {
      if (!S_ISLNK(e.info.st_mode)) return {};
      auto s = links.add(e.name, e.target);
      if (!s) refused = s.error();
      return s;
    });
    if (refused) return std::unexpected(*refused);
    if (!walked) return {};
  }
  return links.check(paths);
}

Status writeTar(const ArchiveWriter& writer, const std::vector<std::string>& paths) {
  Packer packer(writer);
  if (auto s = packer.open(); !s) return s;
  for (const auto& path : paths) {
    if (!staysInside(path)) return fail(goSprintf("%s: paths relative to here, inside it", path));
    if (auto s = packer.walk(path); !s) return s;
  }
  return packer.close(paths);
}

}  // namespace morvend
