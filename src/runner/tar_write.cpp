// Packing the cache archive: libarchive writes tar (ustar, or pax where a
// field does not fit); directory headers are mended (no trailing "/"), and a
// second libarchive writer, of raw format, gzips the stream into our writer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "cli/clean_path.hpp"
#include "runner/channel.hpp"
#include "runner/tar_dir_name.hpp"
#include "runner/tar_gz.hpp"

namespace morvend {

namespace {

constexpr size_t copyBlock = size_t{64} * 1024;

struct Sink {
  const ArchiveWriter* writer;
  std::optional<Error> failed;  // the writer's own error, kept whole
  bool abandoned = false;       // set on a packing error: nothing more goes out
};

la_ssize_t writeCallback(struct archive* a, void* user, const void* data, size_t n) {
  auto* s = static_cast<Sink*>(user);
  if (s->abandoned) {
    archive_set_error(a, ECANCELED, "the archive was abandoned");
    return -1;
  }
  if (auto st = (*s->writer)(std::string_view(static_cast<const char*>(data), n)); !st) {
    s->failed = st.error();
    archive_set_error(a, EIO, "%s", st.error().text.c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(n);
}

// The gzip stage: a raw-format writer whose one entry is the tar stream.
class Gzip {
 public:
  explicit Gzip(const ArchiveWriter& writer) : a_(archive_write_new()), sink_{&writer, {}} {}
  ~Gzip() { archive_write_free(a_); }
  Gzip(const Gzip&) = delete;
  Gzip& operator=(const Gzip&) = delete;

  Status open() {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_pathname(e.get(), "cache.tar");
    if (archive_write_set_format_raw(a_) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(a_) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a_, 1) != ARCHIVE_OK ||
        archive_write_open2(a_, &sink_, nullptr, writeCallback, nullptr, nullptr) != ARCHIVE_OK ||
        archive_write_header(a_, e.get()) != ARCHIVE_OK) {
      return error();
    }
    return {};
  }
  Status write(std::string_view bytes) {
    if (!bytes.empty() && archive_write_data(a_, bytes.data(), bytes.size()) < 0) return error();
    return {};
  }
  Status close() {
    if (archive_write_close(a_) != ARCHIVE_OK) return error();
    return {};
  }
  void abandon() { sink_.abandoned = true; }
  Status error() {
    if (sink_.failed) return std::unexpected(*sink_.failed);
    const char* text = archive_error_string(a_);
    return fail(text ? text : "cannot write the archive");
  }

 private:
  struct archive* a_;
  Sink sink_;
};

// The tar stage: what libarchive writes goes on to the gzip stage, except a
// directory's header, held until it is whole and then mended.
struct TarOut {
  Gzip* gzip;
  bool holding = false;
  std::string held;
  std::optional<Error> failed;
};

la_ssize_t tarCallback(struct archive* a, void* user, const void* data, size_t n) {
  auto* t = static_cast<TarOut*>(user);
  std::string_view bytes(static_cast<const char*>(data), n);
  if (t->holding) {
    t->held.append(bytes);
    return static_cast<la_ssize_t>(n);
  }
  if (auto st = t->gzip->write(bytes); !st) {
    t->failed = st.error();
    archive_set_error(a, EIO, "%s", st.error().text.c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(n);
}

class Packer {
 public:
  explicit Packer(const ArchiveWriter& writer)
      : a_(archive_write_new()), gzip_(writer), out_{&gzip_} {}
  // Freeing an archive closes it, which writes its end and the gzip trailer:
  // after a packing error that would hand the upload a whole, valid archive
  // of only what was packed so far. Unless closed, nothing more goes out.
  ~Packer() {
    if (!closed_) gzip_.abandon();
    archive_write_free(a_);
  }
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  Status open() {
    if (auto s = gzip_.open(); !s) return s;
    // No blocking: every header reaches the callback as its own write, so a
    // directory's can be held and mended; the gzip stage does the buffering.
    if (archive_write_set_format_pax_restricted(a_) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(a_, 0) != ARCHIVE_OK ||
        archive_write_open2(a_, &out_, nullptr, tarCallback, nullptr, nullptr) != ARCHIVE_OK) {
      return archiveError();
    }
    return {};
  }

  Status walk(const std::string& path, const std::string& name) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return fail(fileError("lstat", path, errno));
    if (auto s = entry(path, name, st); !s) return s;
    if (!S_ISDIR(st.st_mode)) return {};
    auto names = listDir(path);
    if (!names) return std::unexpected(names.error());
    for (const auto& child : *names) {
      std::string childPath = path;
      childPath.append("/").append(child);
      std::string childName = name;
      childName.append("/").append(child);
      if (auto s = walk(childPath, cleanPath(childName)); !s) return s;
    }
    return {};
  }

  Status close() {
    if (archive_write_close(a_) != ARCHIVE_OK) return archiveError();
    closed_ = true;
    return gzip_.close();
  }

 private:
  Status archiveError() {
    if (out_.failed) return std::unexpected(*out_.failed);
    const char* text = archive_error_string(a_);
    return fail(text ? text : "cannot write the archive");
  }

  static Result<std::vector<std::string>> listDir(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(path.c_str()), closedir);
    if (!d) return fail(fileError("open", path, errno));
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = readdir(d.get())) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    if (errno != 0) return fail(fileError("readdirent", path, errno));
    std::sort(names.begin(), names.end());
    return names;
  }

  Status entry(const std::string& path, const std::string& name, const struct stat& st) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                               archive_entry_free);
    archive_entry_copy_stat(e.get(), &st);
    archive_entry_set_pathname(e.get(), name.c_str());
    // Whole seconds only, and no access or change times: nothing that would
    // force pax records on every entry.
    archive_entry_set_mtime(e.get(), st.st_mtime, 0);
    archive_entry_unset_atime(e.get());
    archive_entry_unset_ctime(e.get());
    archive_entry_unset_birthtime(e.get());
    int fd = -1;
    if (S_ISLNK(st.st_mode)) {
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      ssize_t n = readlink(path.c_str(), target.data(), target.size());
      if (n < 0) return fail(fileError("readlink", path, errno));
      target.resize(static_cast<size_t>(n));
      archive_entry_set_symlink(e.get(), target.c_str());
      archive_entry_set_size(e.get(), 0);
    } else if (S_ISREG(st.st_mode)) {
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return fail(fileError("open", path, errno));
    } else {
      archive_entry_set_size(e.get(), 0);
    }
    std::unique_ptr<int, void (*)(int*)> closer(fd >= 0 ? &fd : nullptr,
                                                [](int* f) { ::close(*f); });
    if (auto s = header(e.get(), S_ISDIR(st.st_mode)); !s) return s;
    if (fd >= 0) return copy(fd, path, st.st_size);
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
    auto s = gzip_.write(out_.held);
    out_.held.clear();
    return s;
  }

  Status copy(int fd, const std::string& path, int64_t size) {
    std::vector<char> buf(copyBlock);
    int64_t total = 0;
    for (;;) {
      ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(fileError("read", path, errno));
      if (n == 0) break;
      total += n;
      if (total > size) break;
      if (archive_write_data(a_, buf.data(), static_cast<size_t>(n)) < 0) return archiveError();
    }
    // The header already promised the size: a file that changes while it is
    // packed would leave a wrong entry.
    if (total != size) return fail(fmt::format("{}: changed while it was packed", path));
    return {};
  }

  struct archive* a_;
  Gzip gzip_;
  TarOut out_;
  bool closed_ = false;
};

}  // namespace

Status writeTarGz(const ArchiveWriter& writer, const std::vector<std::string>& paths) {
  Packer packer(writer);
  if (auto s = packer.open(); !s) return s;
  for (const auto& path : paths) {
    if (!staysInside(path)) return fail(fmt::format("{}: paths relative to here, inside it", path));
    if (auto s = packer.walk(path, path); !s) return s;
  }
  return packer.close();
}

}  // namespace morvend
