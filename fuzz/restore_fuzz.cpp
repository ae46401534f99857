// Any bytes through the cache restore: gzip, tar, the name and link checks,
// unpacked into a scratch folder that is emptied between inputs. No crash,
// leak or undefined behaviour; nothing made beside the folder; and no link
// left in it that the system resolves to a place outside it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <isa-l/crc.h>

#include "runner/tar_gz.hpp"

namespace fs = std::filesystem;

namespace {

fs::path box;  // holds the scratch folder "out" and nothing else

void check(bool ok, const char* what, const std::string& where) {
  if (ok) return;
  // The folder is left as it is, to be looked at.
  std::fprintf(stderr, "restore fuzz: %s: %s (in %s)\n", what, where.c_str(), box.c_str());
  std::abort();
}

void putLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A gzip stream around the bytes, in stored deflate blocks: the fuzzer
// reaches the tar reader without having to write deflate itself.
std::string storedGzip(std::string_view data) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  do {
    size_t n = std::min<size_t>(data.size(), 65535);
    out += static_cast<char>(n == data.size() ? 1 : 0);  // the last block, stored
    putLE(out, static_cast<uint32_t>(n), 2);
    putLE(out, static_cast<uint32_t>(~n & 0xffff), 2);
    out.append(data.substr(0, n));
    data.remove_prefix(n);
  } while (!data.empty());
  return out;
}

std::string asRestoreReads(std::string_view input) {
  // A gzip stream goes in as it is; anything else is taken as a tar stream.
  if (input.size() >= 2 && input[0] == '\x1f' && input[1] == '\x8b') return std::string(input);
  std::string gz = storedGzip(input);
  putLE(gz, crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(input.data()), input.size()),
        4);
  putLE(gz, static_cast<uint32_t>(input.size()), 4);
  return gz;
}

// The link at rel must resolve inside root, or not at all. A path too long
// for the system to take whole cannot be asked about, and is let be.
void checkLink(int root, const std::string& rel) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how);
  if (fd >= 0) ::close(static_cast<int>(fd));
  check(fd >= 0 || errno != EXDEV, "a link leads out", rel);
}

std::vector<std::string> namesIn(int dir) {
  std::vector<std::string> names;
  DIR* d = ::fdopendir(::dup(dir));
  if (!d) std::abort();
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

// Visits everything below dir, by descriptors (no tree the restore can
// make is too deep for it): every link is checked, or, once all were,
// everything is removed.
void sweep(int root, int dir, const std::string& rel, bool remove) {
  for (const auto& name : namesIn(dir)) {
    std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st {};
    check(::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0, "cannot stat", path);
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      check(sub >= 0, "cannot open", path);
      sweep(root, sub, path, remove);
      ::close(sub);
    } else if (S_ISLNK(st.st_mode) && !remove) {
      checkLink(root, path);
    }
    if (remove) {
      check(::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0,
            "cannot remove", path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");  // as morvend does, for names that are not ASCII
  char tmpl[] = "/tmp/morvend-restore-fuzz.XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  box = tmpl;
  std::atexit([] { fs::remove_all(box); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string gz = asRestoreReads(std::string_view(reinterpret_cast<const char*>(data), size));
  // Handed over in pieces of changing size, as a network does.
  size_t at = 0, turn = size;
  morvend::ArchiveReader reader = [&](char* buf, size_t n) -> morvend::Result<size_t> {
    constexpr size_t pieces[] = {1, 7, 512, 4096, size_t{1} << 20};
    size_t take = std::min({n, gz.size() - at, pieces[turn++ % std::size(pieces)]});
    std::copy_n(gz.data() + at, take, buf);
    at += take;
    return take;
  };
  fs::path out = box / "out";
  (void)morvend::extractTarGz(reader, out.string());
  for (const auto& e : fs::directory_iterator(box))
    check(e.path() == out, "made outside", e.path().string());
  int root = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(root >= 0, "cannot open", out.string());
  sweep(root, root, "", false);
  sweep(root, root, "", true);
  ::close(root);
  return 0;
}
