/*
 * Gives the cache tests a portal cache and archives built by hand with libarchive. serveCache
 * makes PUT and GET under /run/cache/ write and read the fixture's shared map, keyed by request
 * path. put fills the same map directly, so an archive can be planted without a save. craft and
 * craftTar share one writer and differ only in the gzip filter. listing reads an archive back as
 * lines of type, name and link target.
 */
#include "runner/cache_fixture.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>

namespace morvend_test {

void CacheTest::serveCache() {
  // Both handlers capture the shared_ptr by value, so they and put work on one map, and a later
  // PUT to a path replaces the earlier body.
  portal.onPrefix("PUT", "/run/cache/", [store = store_](const portal_double::Request& r) {
    (*store)[r.path] = r.body;
    return portal_double::text("");
  });
  portal.onPrefix("GET", "/run/cache/", [store = store_](const portal_double::Request& r) {
    auto it = store->find(r.path);
    // A path that was never stored answers 404.
    if (it == store->end()) return portal_double::error(404, "no such entry");
    return portal_double::text(it->second, 200, "application/octet-stream");
  });
}

// The key gets the same /run/cache/ prefix that the handlers store by, so a GET for it finds the
// planted archive.
void CacheTest::put(const std::string& key, std::string archive) {
  (*store_)["/run/cache/" + key] = std::move(archive);
}

namespace {

// Writes the items, in order, into one tar held in a string, gzipped when gzip is set.
std::string write(const std::vector<Item>& items, bool gzip) {
  std::string out;
  archive* a = archive_write_new();
  // A fraction of a second needs pax records, which the restricted form
  // writes only where a field does not fit.
  bool fractions =
      std::any_of(items.begin(), items.end(), [](const Item& i) { return i.mtimeNsec; });
  if (fractions) {
    archive_write_set_format_pax(a);
  } else {
    archive_write_set_format_pax_restricted(a);
  }
  if (gzip) archive_write_add_filter_gzip(a);
  // The write callback appends each buffer libarchive hands it to out and reports all n bytes as
  // written, so no open or close callbacks are needed.
  archive_write_open2(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr, nullptr);
  for (const auto& it : items) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, it.name.c_str());
    // Every entry gets the same whole-second time, and only the nanosecond part varies; a nonzero
    // mtimeNsec is what selects full pax above.
    archive_entry_set_mtime(e, 1700000000, it.mtimeNsec);
    archive_entry_set_perm(e, 0644);
    switch (it.kind) {
      case Item::file:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(it.data.size()));
        break;
      case Item::dir:
        archive_entry_set_filetype(e, AE_IFDIR);
        archive_entry_set_perm(e, 0700);
        break;
      case Item::link:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, it.data.c_str());
        break;
      // A hard link is written as a regular entry naming its target, with no size and no body.
      case Item::hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, it.data.c_str());
        break;
      case Item::chardev:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, makedev(1, 3));
        break;
    }
    archive_write_header(a, e);
    // Only files carry a body, and it is the data.size() bytes announced in their header.
    if (it.kind == Item::file) archive_write_data(a, it.data.data(), it.data.size());
    archive_entry_free(e);
  }
  // Closing writes the tar end and the gzip trailer into out before it is returned.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

}  // namespace

std::string craft(const std::vector<Item>& items) {
  return write(items, true);
}

std::string craftTar(const std::vector<Item>& items) {
  return write(items, false);
}

std::vector<std::string> listing(const std::string& targz) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // as morvend does, for names that are not ASCII
  std::vector<std::string> out;
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  archive_read_open_memory(a, targz.data(), targz.size());
  archive_entry* e;
  // Reading stops at the first header that is not ARCHIVE_OK, whether that is the end or an error.
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    // Anything that is neither a directory nor a link, hard links and devices included, is listed
    // as f.
    char type = archive_entry_filetype(e) == AE_IFDIR   ? 'd'
                : archive_entry_filetype(e) == AE_IFLNK ? 'l'
                                                        : 'f';
    std::string line = std::string(1, type) + " " + archive_entry_pathname(e);
    if (type == 'l') line += " -> " + std::string(archive_entry_symlink(e));
    // Flags entries whose nanosecond part survived the round trip.
    if (archive_entry_mtime_nsec(e) != 0) line += " (fractional mtime)";
    out.push_back(line);
  }
  archive_read_free(a);
  return out;
}

}  // namespace morvend_test
