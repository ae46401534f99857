// The runner cache against the double: chunked saves, streamed restores,
// the fallback, the list, and a corpus of hostile archives.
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

// Returns the link's stored text without resolving it, so tests compare relative targets exactly
// as they were written.
std::string linkTarget(const fs::path& p) {
  return fs::read_symlink(p).string();
}

// Saves two top-level paths from the work directory, then restores them into a directory that does
// not exist yet. It checks the upload request and that file contents, empty directories, relative
// links, modes and whole-second modification times all come back.
TEST_F(CacheTest, SaveThenRestoreKeepsFilesDirectoriesLinksModesAndTimes) {
  serveCache();
  fs::path work = tmp / "work";
  std::string big;
  // Joins 300000 numbers of up to six digits into more than a megabyte of varied text, so the
  // upload is large and is not one repeated byte.
  for (int64_t i = 0; i < 300000; ++i) big += std::to_string(i * 7919 % 100003);
  tmp.write("work/tools/bin/run.sh", "#!/bin/sh\necho hi\n");
  tmp.write("work/tools/big.dat", big);
  // A directory whose name begins with two dots must be packed as an ordinary name and not taken
  // as a parent step.
  tmp.write("work/..dots/x", "dots");
  fs::create_directories(work / "tools/empty");
  fs::create_symlink("bin/run.sh", work / "tools/run");
  // From tools/bin, "../../..dots/x" climbs to work and goes back down into ..dots. The link
  // leaves the tools tree but stays inside what is saved, and its text must come back as it is.
  fs::create_symlink("../../..dots/x", work / "tools/bin/up");
  // The 0750 mode is compared after the restore.
  chmod((work / "tools/bin/run.sh").c_str(), 0750);
  // Thirty hours back gives the file a time unlike the moment of the restore, so matching seconds
  // afterwards shows the time was carried over and not set by the restore.
  fs::last_write_time(work / "tools/big.dat",
                      fs::file_time_type::clock::now() - std::chrono::hours(30));

  // in runs the command with work as its directory, so both paths are relative to it.
  auto save = in(work, {"cache", "save", "tools-v1", "tools", "..dots"});
  ASSERT_EQ(save.code, 0) << save.err;
  // A successful save prints nothing on either stream.
  EXPECT_EQ(save.out + save.err, "");
  auto put = portal.requests("PUT", "/run/cache/").at(0);
  // The key goes in the path, and the scenario defaults to boot in the query.
  EXPECT_EQ(put.target, "/run/cache/tools-v1?scenario=boot");
  // The body is sent chunked: it is streamed as it is packed, not sized first.
  EXPECT_TRUE(put.chunked);
  EXPECT_EQ(put.header("Authorization"), "Bearer run-token");
  // The upload carries no Content-Type header.
  EXPECT_EQ(put.header("Content-Type"), "");
  // Entries come in argument order, with each directory before its contents and siblings sorted by
  // name (big.dat, bin, empty, run). Directory names carry no trailing slash.
  EXPECT_EQ(
      listing(put.body),
      (std::vector<std::string>{"d tools", "f tools/big.dat", "d tools/bin", "f tools/bin/run.sh",
                                "l tools/bin/up -> ../../..dots/x", "d tools/empty",
                                "l tools/run -> bin/run.sh", "d ..dots", "f ..dots/x"}));

  // Neither restored nor deep exists; the restore creates both.
  fs::path out = tmp / "restored/deep";
  auto restore = run({"cache", "restore", "tools-v1", out.string()});
  ASSERT_EQ(restore.code, 0) << restore.err;
  EXPECT_EQ(restore.out + restore.err, "");
  EXPECT_EQ(readFile(out / "tools/big.dat"), big);
  EXPECT_EQ(readFile(out / "tools/bin/run.sh"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(linkTarget(out / "tools/run"), "bin/run.sh");
  EXPECT_EQ(linkTarget(out / "tools/bin/up"), "../../..dots/x");
  // Reading through the restored up link reaches ..dots/x, so the relative target still resolves
  // after the restore.
  EXPECT_EQ(readFile(out / "tools/bin/up"), "dots");
  EXPECT_TRUE(fs::is_directory(out / "tools/empty"));
  struct stat st {};
  ASSERT_EQ(stat((out / "tools/bin/run.sh").c_str(), &st), 0);
  // Only the permission and special bits are compared; the file type bits are masked off.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  struct stat src {
  }, dst{};
  stat((work / "tools/big.dat").c_str(), &src);
  stat((out / "tools/big.dat").c_str(), &dst);
  // The seconds match the source while the nanoseconds are zero, so the save carries whole seconds
  // only.
  EXPECT_EQ(dst.st_mtim.tv_sec, src.st_mtim.tv_sec);
  EXPECT_EQ(dst.st_mtim.tv_nsec, 0);
}

// Names too long for the ustar fields go in pax records; a directory's has
// no trailing "/" there either, and the archive still reads back whole.
TEST_F(CacheTest, LongDirectoryNamesKeepNoTrailingSlash) {
  serveCache();
  fs::path work = tmp / "work";
  // 120 characters is more than the 100-byte ustar name field holds.
  std::string longName(120, 'x');
  // 183 characters in all, made of components of 90 characters each.
  std::string deep = "d/" + std::string(90, 'p') + "/" + std::string(90, 'q');
  tmp.write("work/" + longName + "/f", "one");
  tmp.write("work/" + deep + "/g", "two");
  tmp.write("work/\u00e9t\u00e9/h", "three");  // not ASCII: pax records too
  auto save = in(work, {"cache", "save", "long", longName, "d", "\u00e9t\u00e9"});
  ASSERT_EQ(save.code, 0) << save.err;
  auto put = portal.requests("PUT", "/run/cache/").at(0);
  // The intermediate directory d/ppp… gets its own entry even though only d was named, and no
  // directory name ends in a slash.
  EXPECT_EQ(listing(put.body),
            (std::vector<std::string>{"d " + longName, "f " + longName + "/f", "d d",
                                      "d d/" + std::string(90, 'p'), "d " + deep,
                                      "f " + deep + "/g", "d \u00e9t\u00e9", "f \u00e9t\u00e9/h"}));
  // Reading the archive back shows that the long names and the non-ASCII name come through whole.
  auto restore = run({"cache", "restore", "long", (tmp / "out").string()});
  ASSERT_EQ(restore.code, 0) << restore.err;
  EXPECT_EQ(readFile(tmp / "out" / longName / "f"), "one");
  EXPECT_EQ(readFile(tmp / "out" / deep / "g"), "two");
  EXPECT_EQ(readFile(tmp / "out" / "\u00e9t\u00e9" / "h"), "three");
}

// A link pointing outside the target and a plain file already stand at the names the archive
// holds.
TEST_F(CacheTest, RestoreReplacesWhatStandsThereWithoutWritingThroughIt) {
  serveCache();
  fs::path root = tmp / "root", out = root / "out";
  fs::create_directories(out);
  tmp.write("root/outside.txt", "keep me");
  // out/f points at root/outside.txt, so a restore that wrote through the link would overwrite
  // that file.
  fs::create_symlink("../outside.txt", out / "f");
  tmp.write("root/out/g", "old");
  // put stores the crafted archive under key k in the double, and the restore then fetches it.
  put("k", craft({{Item::file, "f", "new f"}, {Item::file, "g", "new g"}}));
  auto r = run({"cache", "restore", "k", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The link itself is replaced by a regular file, and the file it pointed at keeps its content.
  EXPECT_FALSE(fs::is_symlink(out / "f"));
  EXPECT_EQ(readFile(out / "f"), "new f");
  EXPECT_EQ(readFile(out / "g"), "new g");
  EXPECT_EQ(readFile(root / "outside.txt"), "keep me");
}

// The requested key has no entry. With --or-newest, the restore picks the listed key that starts
// with the prefix and has the latest saved_at.
TEST_F(CacheTest, NoEntryFallsBackToTheNewestWithThePrefix) {
  serveCache();
  put("deps-1", craft({{Item::file, "v", "1"}}));
  put("deps-2", craft({{Item::file, "v", "2"}}));
  put("deps-3", craft({{Item::file, "v", "3"}}));
  // "other" is the newest entry overall but lacks the prefix. deps-2 and deps-3 share the same
  // fractional saved_at, and deps-2 is expected, so a tie goes to the entry listed first.
  portal.on(
      "GET", "/run/cache",
      portal_double::json(Json{{"entries",
                                {{{"key", "deps-1"}, {"saved_at", "2026-03-01T10:00:00Z"}},
                                 {{"key", "deps-2"}, {"saved_at", "2026-03-02T10:00:00.5Z"}},
                                 {{"key", "deps-3"}, {"saved_at", "2026-03-02T10:00:00.5Z"}},
                                 {{"key", "other"}, {"saved_at", "2027-01-01T00:00:00Z"}}}}}));
  fs::path out = tmp / "out";
  auto r = run({"cache", "restore", "k", out.string(), "--or-newest", "deps-"});
  // Exit 4 marks a restore made from a fallback entry, which sets it apart from 0 and from 3 (no
  // entry).
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_EQ(r.err, "morvend cache: no entry k; restored deps-2, the newest starting with deps-\n");
  EXPECT_EQ(readFile(out / "v"), "2");

  fs::path none = tmp / "none";
  // No key starts with libs-, so nothing is restored, the exit is 3 and the target directory is
  // never created.
  auto n = run({"cache", "restore", "k", none.string(), "--or-newest", "libs-"});
  EXPECT_EQ(n.code, 3);
  EXPECT_EQ(n.err, "morvend cache: no entry k\n");
  EXPECT_FALSE(fs::exists(none));
}

// Failure and usage cases, each run from tmp/w, where only the file a exists.
TEST_F(CacheTest, ErrorsAndUsage) {
  serveCache();
  // A 500 whose body is "boom\n"; the error message carries the status line followed by the body.
  portal.on("GET", "/run/cache/broken", portal_double::text("boom\n", 500));
  // Answering the upload with 413 makes the save fail with the quota text.
  portal.on("PUT", "/run/cache/full?scenario=boot", portal_double::text("quota", 413));
  tmp.write("w/a", "x");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // a prefix of stderr
  } cases[] = {
      {{"cache", "restore", "broken", "o"},
       1,
       "morvend cache: restore broken: 500 Internal Server Error boom\n"},
      {{"cache", "save", "full", "a"},
       1,
       "morvend cache: save full: 413 Payload Too Large quota\n"},
      {{"cache", "save", "k", "/etc"}, 1, "morvend cache: Put \""},
      {{"cache", "save", "k", "a/../../x"}, 1, "morvend cache: Put \""},
      {{"cache", "save", "k", "missing"}, 1, "morvend cache: Put \""},
      {{"cache", "restore", "k", "a", "b"},
       2,
       "usage: morvend cache restore <key> [dir] [--or-newest <prefix>]\n"},
      {{"cache"},
       2,
       "usage: morvend cache save <key> <path>... | restore <key> [dir] [--or-newest <prefix>] | "
       "list | drop <key>\n"},
      {{"cache", "save", "k"}, 2, "usage: morvend cache save"},
      {{"cache", "list", "x"}, 2, "usage: morvend cache save"},
      {{"cache", "drop"}, 2, "usage: morvend cache save"},
  };
  // Only a prefix of stderr is compared here; the endings of the path cases are checked below.
  for (const auto& c : cases) {
    auto r = in(tmp / "w", c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
  // An absolute path is refused, because save takes only paths that are relative to the current
  // directory and stay inside it; a/../../x fails with the same prefix.
  EXPECT_TRUE(in(tmp / "w", {"cache", "save", "k", "/etc"})
                  .err.ends_with(": /etc: paths relative to here, inside it\n"));
  // A missing path shows up as the lstat error inside the upload's error.
  EXPECT_TRUE(in(tmp / "w", {"cache", "save", "k", "missing"})
                  .err.ends_with(": lstat missing: no such file or directory\n"));
  // The failed restore of broken did not create its target o.
  EXPECT_FALSE(fs::exists(tmp / "w/o"));
  // An empty MORVEND_API counts as unset.
  auto noEnv = run({"cache", "restore", "k"}, {.env = {{"MORVEND_API", ""}}});
  EXPECT_EQ(noEnv.err,
            "morvend cache: MORVEND_API and MORVEND_TOKEN are not set (runner commands work inside "
            "a run)\n");
}

// The request ends before the archive does: the packing must end with it.
TEST_F(CacheTest, SaveEndsWhenTheUploadCannotStart) {
  // Eight mebibytes leave the packing plenty still to do when the request fails.
  tmp.write("w/big", std::string(8 << 20, 'z'));
  // The connection to port 1 on loopback is expected to fail. The 30-second timeout catches a save
  // that keeps packing or hangs instead of stopping.
  auto r = run({"cache", "save", "k", "big"}, {.env = {{"MORVEND_API", "http://127.0.0.1:1"}},
                                               .cwd = (tmp / "w").string(),
                                               .timeoutSeconds = 30});
  EXPECT_EQ(r.code, 1);
  // The error names the full request URL, including the key and the scenario.
  EXPECT_TRUE(
      r.err.starts_with("morvend cache: Put \"http://127.0.0.1:1/run/cache/k?scenario=boot\": "))
      << r.err;
}

// A server that says 200 as soon as the request's head is in and hangs up,
// without taking the body: the save must not count as done.
TEST_F(CacheTest, SuccessAnsweredBeforeTheArchiveWasTakenIsNoSave) {
  // A one-shot HTTP server on a raw socket, able to answer 200 before reading any of the body.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the kernel choose a free port, and getsockname then reads
  // that port back into addr.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(listener, 1);
  std::thread server([listener] {
    int c = accept(listener, nullptr, nullptr);
    std::string head;
    char buf[4096];
    // Reads only until the blank line that ends the headers, leaving the body unread.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    // 200 with an empty body and Connection: close, so the client sees a finished answer.
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    // Shutting the write side and waiting before close lets the client read the 200 while its body
    // has still not been taken.
    shutdown(c, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    close(c);
  });
  std::string noise;
  // Several megabytes of digits, far more than the server reads before it answers.
  for (int64_t i = 0; i < 2000000; ++i) noise += std::to_string(i * 2654435761 % 1000003);
  tmp.write("w/noise", noise);
  auto r =
      run({"cache", "save", "k", "noise"},
          {.env = {{"MORVEND_API", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))}},
           .cwd = (tmp / "w").string(),
           .timeoutSeconds = 60});
  // The server thread is joined only after the run has returned.
  server.join();
  close(listener);
  // Despite the 200, the save exits 1 because its archive was not fully sent.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("morvend cache: ")) << r.err;
}

// "--or-newest" with no prefix after it must not be taken as the restore directory.
TEST_F(CacheTest, MissingEntryExitsThreeAndCreatesNoDirectory) {
  serveCache();
  // Runs in tmp, so a directory made from the flag would appear at tmp/--or-newest.
  auto r = in(tmp.path(), {"cache", "restore", "k", "--or-newest"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "morvend cache: no entry k\n");
  EXPECT_FALSE(fs::exists(tmp / "--or-newest"));
}

// Three answers are registered on one route, and the three list calls below see them in order: one
// full entry, an empty list, and a body that is not JSON.
TEST_F(CacheTest, ListAndDrop) {
  portal.on("GET", "/run/cache",
            portal_double::json(Json{{"entries",
                                      {{{"key", "tools-v1"},
                                        {"size", 5767168},
                                        {"saved_at", "2026-03-01T14:05:09Z"},
                                        {"saved_by", "boot"},
                                        {"expires", "2026-04-01T00:00:00Z"},
                                        {"restores", 3}}}},
                                     {"idle_days", 30}}));
  portal.on("GET", "/run/cache",
            portal_double::json(Json{{"entries", Json::array()}, {"idle_days", 14}}));
  portal.on("GET", "/run/cache", portal_double::text("not json"));
  auto r = run({"cache", "list"});
  EXPECT_EQ(r.code, 0) << r.err;
  // 5767168 bytes is 5.5 × 1048576 and shows as "5.5 MB". saved_at is cut to the minute, expires
  // to the date, and the key is padded to a fixed column.
  EXPECT_EQ(r.out,
            "tools-v1                                      5.5 MB  saved 2026-03-01 14:05 by boot  "
            "restored 3\u00d7  until 2026-04-01\n");

  // With no entries, list prints the idle_days taken from the answer.
  EXPECT_EQ(run({"cache", "list"}).out, "(empty; an entry goes after 14 days unused)\n");
  // An answer that is not JSON makes list exit 1.
  EXPECT_EQ(run({"cache", "list"}).code, 1);

  // The slash in the key is percent-encoded, so a/b stays one path segment.
  portal.on("DELETE", "/run/cache/a%2Fb", portal_double::text(""));
  auto d = run({"cache", "drop", "a/b"});
  EXPECT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(d.out + d.err, "");
}

}  // namespace

namespace {

// A packing error must not leave the upload a whole archive of what was
// packed so far: nothing after the error is written, no end, no gzip trailer.
TEST_F(CacheTest, PackingErrorSendsNoArchiveEnd) {
  // Shared, so the handler's copy and the test see the same body.
  std::shared_ptr<std::string> got = std::make_shared<std::string>();
  portal.onPrefix("PUT", "/run/cache/", [got](const portal_double::Request& r) {
    *got = r.body;
    return portal_double::text("");
  });
  tmp.write("w/a", "x");
  // a is packed first; then missing fails lstat partway through the save.
  auto r = in(tmp / "w", {"cache", "save", "k", "a", "missing"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.ends_with(": lstat missing: no such file or directory\n")) << r.err;
  std::string body = *got;
  // Takes the body of the last recorded upload, if there is one, over the handler's copy.
  for (const auto& req : portal.requests("PUT", "/run/cache/")) body = req.body;
  // If nothing was uploaded there is nothing to check; otherwise the body must not parse through
  // to a clean end.
  if (!body.empty()) {
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    archive_read_open_memory(a, body.data(), body.size());
    archive_entry* e;
    int rc;
    // Walks every header; the loop stops at the first result other than ARCHIVE_OK.
    while ((rc = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
    }
    // ARCHIVE_EOF would mean that both the tar end and the gzip trailer arrived.
    EXPECT_NE(rc, ARCHIVE_EOF) << "the partial upload reads as a whole archive";
    archive_read_free(a);
  }
}

}  // namespace

namespace {

// The tar end comes before the gzip trailer (and any block padding); an
// answer that delivers those last bytes in pieces of their own is still a
// whole restore.
TEST_F(CacheTest, RestoreIsWholeWhenTheLastBytesComeLate) {
  // A 50000-byte file followed by an empty directory.
  auto archive = craft({{Item::file, "a", std::string(50000, 'a')}, {Item::dir, "d", ""}});
  // What follows the archive's end is left unread, whatever it is.
  auto resp = portal_double::text(archive + std::string(1 << 20, 'z'), 200, "application/gzip");
  // The double hands the body over in 7-byte pieces, so the tar end and the gzip trailer are
  // spread over many reads.
  resp.chunk = 7;
  portal.on("GET", "/run/cache/slow", resp);
  auto r = run({"cache", "restore", "slow", (tmp / "o").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  // The megabyte of 'z' after the archive causes no warning either.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(tmp / "o/a"), std::string(50000, 'a'));
}

}  // namespace

namespace {

// A directory entry makes its missing parents with its own mode, as it
// makes itself; a file's missing parents get 0755.
TEST_F(CacheTest, DirectoryEntriesGiveTheirModeToMissingParents) {
  // The archive is stored before serveCache is called.
  put("modes", craft({{Item::dir, "p/q", ""}, {Item::file, "f/g", "x"}}));
  serveCache();
  auto r = run({"cache", "restore", "modes", (tmp / "o").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Only the permission bits, masked with 07777.
  auto mode = [](const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  // p exists only because p/q needed it, yet it gets the same 0700 as the entry p/q itself.
  EXPECT_EQ(mode(tmp / "o/p"), 0700u);
  EXPECT_EQ(mode(tmp / "o/p/q"), 0700u);
  // f was created as the parent of the file f/g, so it gets 0755.
  EXPECT_EQ(mode(tmp / "o/f"), 0755u);
}

}  // namespace

namespace {

TEST_F(CacheTest, RestoreKeepsTheFractionOfAModificationTime) {
  serveCache();
  // f is given a fraction of 678000000 nanoseconds on top of craft's base time; g has none.
  put("frac", craft({{Item::file, "f", "x", 678000000}, {Item::file, "g", "y"}}));
  auto r = run({"cache", "restore", "frac", (tmp / "o").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat f {
  }, g{};
  ASSERT_EQ(stat((tmp / "o/f").c_str(), &f), 0);
  ASSERT_EQ(stat((tmp / "o/g").c_str(), &g), 0);
  // 1700000000 is the whole-second time the test expects craft to write.
  EXPECT_EQ(f.st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(f.st_mtim.tv_nsec, 678000000);
  // An entry without a fraction restores with zero nanoseconds.
  EXPECT_EQ(g.st_mtim.tv_nsec, 0);
}

TEST_F(CacheTest, ListWithATimeThatIsNotOneIsAnError) {
  // Builds a one-entry listing with the given saved_at and expires strings.
  auto entry = [](const std::string& saved, const std::string& expires) {
    return Json{
        {"entries", {{{"key", "k"}, {"size", 1}, {"saved_at", saved}, {"expires", expires}}}},
        {"idle_days", 30}};
  };
  // Two answers queued in order: the first breaks saved_at, the second breaks expires.
  portal.on("GET", "/run/cache", portal_double::json(entry("yesterday", "2026-04-01T00:00:00Z")));
  portal.on("GET", "/run/cache", portal_double::json(entry("2026-03-01T14:05:09Z", "soon")));
  auto r = run({"cache", "list"});
  EXPECT_EQ(r.code, 1);
  // Nothing is printed before the error, so the whole listing is parsed before any output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "morvend cache: parsing time \"yesterday\" of field value.entries.saved_at: not an RFC "
            "3339 time\n");
  // The second call gets the answer whose expires is broken, and the error names that field.
  auto e = run({"cache", "list"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.err,
            "morvend cache: parsing time \"soon\" of field value.entries.expires: not an RFC 3339 "
            "time\n");
}

}  // namespace

namespace {

// Bytes that gzip cannot shrink, the same on every run.
std::string noise(size_t n) {
  // The fixed seed makes the bytes the same on every run.
  std::string out(n, '\0');
  uint64_t x = 88172645463325252ULL;
  for (auto& c : out) {
    // Three shift-and-xor steps advance a 64-bit state for each byte, and the byte takes the
    // state's low eight bits.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return out;
}

// The answer ends in the middle of a file: the files before it stay, the
// one cut short is not left behind looking whole.
TEST_F(CacheTest, AFileCutShortIsNotLeftBehind) {
  // The second file's 300000 incompressible bytes make up most of the archive, so cutting at half
  // its size falls inside that file.
  auto archive = craft({{Item::file, "whole", "done"}, {Item::file, "cut", noise(300000)}});
  auto resp = portal_double::text(archive, 200, "application/octet-stream");
  // cutAfter stops the answer after that many bytes.
  resp.cutAfter = static_cast<long long>(archive.size() / 2);
  portal.on("GET", "/run/cache/k", resp);
  fs::path out = tmp / "o";
  auto r = run({"cache", "restore", "k", out.string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("morvend cache: ")) << r.err;
  // The file that arrived whole stays in place.
  EXPECT_EQ(readFile(out / "whole"), "done");
  // symlink_status is used so that neither a file nor a link named cut may remain.
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / "cut")));
}

}  // namespace

namespace {

// An error answer is read only as far as its message needs: an endless one
// neither fills memory nor the screen.
TEST_F(CacheTest, AHugeErrorAnswerIsCut) {
  // Eight mebibytes of 'x' serve as the body of both error answers.
  std::string huge(8 << 20, 'x');
  portal.on("GET", "/run/cache/k", portal_double::text(huge, 500));
  portal.onPrefix("PUT", "/run/cache/k",
                  [huge](const portal_double::Request&) { return portal_double::text(huge, 500); });
  tmp.write("w/a", "x");
  for (const auto& args : {std::vector<std::string>{"cache", "restore", "k", "o"},
                           std::vector<std::string>{"cache", "save", "k", "a"}}) {
    auto r = in(tmp / "w", args);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_TRUE(
        r.err.starts_with("morvend cache: " + args[1] + " k: 500 Internal Server Error xxx"))
        << args[1];
    // stderr stays within one mebibyte, well under the eight sent.
    EXPECT_LE(r.err.size(), size_t{1} << 20) << args[1];
  }
}

}  // namespace
