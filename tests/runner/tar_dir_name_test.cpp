// Mending libarchive's directory headers: the trailing "/" goes from the
// ustar name and from a pax path record, and the archive still reads.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>

#include "runner/tar_dir_name.hpp"

namespace {

struct Written {
  std::string dirHeader;  // what writing the directory's header produced
  std::string rest;       // a file after it and the end of the archive
};

la_ssize_t append(archive*, void* user, const void* data, size_t n) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
  return static_cast<la_ssize_t>(n);
}

Written writeDirThenFile(const std::string& dir) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_per_block(a, 0);
  archive_write_open2(a, &out, nullptr, append, nullptr, nullptr);
  archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, dir.c_str());
  archive_entry_set_filetype(e, AE_IFDIR);
  archive_entry_set_perm(e, 0755);
  archive_write_header(a, e);
  Written w{out, ""};
  out.clear();
  archive_entry_clear(e);
  archive_entry_set_pathname(e, (dir + "/f").c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, 3);
  archive_write_header(a, e);
  archive_write_data(a, "abc", 3);
  archive_write_close(a);
  archive_write_free(a);
  archive_entry_free(e);
  w.rest = out;
  return w;
}

std::vector<std::string> names(const std::string& tar) {
  std::vector<std::string> out;
  archive* a = archive_read_new();
  archive_read_support_format_tar(a);
  archive_read_open_memory(a, tar.data(), tar.size());
  archive_entry* e;
  int rc;
  while ((rc = archive_read_next_header(a, &e)) == ARCHIVE_OK)
    out.push_back(archive_entry_pathname(e));
  if (rc != ARCHIVE_EOF) out.push_back(std::string("error: ") + archive_error_string(a));
  archive_read_free(a);
  return out;
}

TEST(StripDirSlash, DropsTheSlashFromUstarNamesAndPaxRecords) {
  // Short, split into prefix and name, and pax records whose length loses a
  // digit (1000 -> 998) or keeps it.
  std::string seg(240, 's');
  for (std::string dir :
       {std::string("tools"), std::string(120, 'p') + "/" + std::string(90, 'n'),
        seg + "/" + seg + "/" + seg + "/" + std::string(267, 'z'), std::string(300, 'y')}) {
    SCOPED_TRACE(dir.size());
    Written w = writeDirThenFile(dir);
    ASSERT_EQ(names(w.dirHeader + w.rest), (std::vector<std::string>{dir + "/", dir + "/f"}));
    morvend::stripDirSlash(w.dirHeader);
    EXPECT_EQ(w.dirHeader.size() % 512, 0u);
    EXPECT_EQ(names(w.dirHeader + w.rest), (std::vector<std::string>{dir, dir + "/f"}));
  }
}

TEST(StripDirSlash, LeavesOtherHeadersAlone) {
  std::string notAligned(100, 'a');
  std::string copy = notAligned;
  morvend::stripDirSlash(copy);
  EXPECT_EQ(copy, notAligned);
  std::string file(512, '\0');
  file.replace(0, 2, "f/");
  file[156] = '0';
  copy = file;
  morvend::stripDirSlash(copy);
  EXPECT_EQ(copy, file);
}

}  // namespace
