// `morvend vm`: every form against the double, in the order they are tried.
#include <sys/stat.h>

#include <atomic>

#include "harness/run.hpp"

using namespace morvend_test;
using portal_double::Json;

namespace {

// The same portal double, run helper and temporary directory as the runner tests, under its own
// name.
class VmTest : public PortalTest {};

TEST_F(VmTest, PowerPrintsTheAddressOnlyWhenThereIsOne) {
  portal.on("POST", "/run/vm/box/start?scenario=boot",
            portal_double::json(Json{{"ip", "10.0.0.7"}}));
  portal.on("POST", "/run/vm/box/stop?scenario=boot", portal_double::json(Json{{"ok", true}}));
  portal.on("POST", "/run/vm/box/screenshot?scenario=boot", portal_double::text("", 204));
  auto start = run({"vm", "box", "start"});
  EXPECT_EQ(start.code, 0) << start.err;
  EXPECT_EQ(start.out, "10.0.0.7\n");
  EXPECT_EQ(portal.requests().at(0).header("Content-Type"), "application/json");
  auto stop = run({"vm", "box", "stop"});
  EXPECT_EQ(stop.out, "");
  // Too few words for a screenshot: the two-word power form takes it.
  EXPECT_EQ(run({"vm", "box", "screenshot"}).code, 0);
  // A power failure reports "METHOD target: status reason text", exits 1, and leaves the error
  // body as the portal sent it.
  portal.on("POST", "/run/vm/box/reset?scenario=boot", portal_double::text("no such VM", 404));
  auto bad = run({"vm", "box", "reset"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "morvend vm: POST /run/vm/box/reset?scenario=boot: 404 Not Found no such VM\n");
}

TEST_F(VmTest, ScreenshotWritesTheFileAndNothingOnFailure) {
  // The body holds NUL bytes, so the byte-for-byte comparison below catches any text handling of
  // the image.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1000, '\0');
  portal.on("GET", "/run/vm/box/screenshot?scenario=boot",
            portal_double::text(png, 200, "image/png"));
  auto shot = tmp / "s.png";
  auto r = run({"vm", "box", "screenshot", shot.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(shot), png);
  struct stat st {};
  stat(shot.c_str(), &st);
  // The screenshot file is expected to have mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  portal.on("GET", "/run/vm/gone/screenshot?scenario=boot", portal_double::text("off", 409));
  auto miss = tmp / "none.png";
  auto f = run({"vm", "gone", "screenshot", miss.string()});
  EXPECT_EQ(f.err, "morvend vm screenshot: 409 Conflict: off\n");
  // A failed screenshot writes no file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(miss));
}

TEST_F(VmTest, DiskExecPassesOutputAndExitCode) {
  struct Case {
    int remote;
    int local;
  } cases[] = {{42, 42}, {0, 0}, {300, 1}, {-1, 1}};
  auto remote = std::make_shared<std::atomic<int>>(0);
  portal.onPrefix("POST", "/run/vm/box/disk-exec", [remote](const portal_double::Request&) {
    return portal_double::json(
        Json{{"exit", remote->load()}, {"stdout", "out\n"}, {"stderr", "err"}});
  });
  for (auto c : cases) {
    portal.clearRequests();
    *remote = c.remote;
    // The --timeout value goes into the query. The words after -- are joined by spaces into the
    // body, and $DISK is sent literally.
    auto r = run({"vm", "box", "disk-exec", "--timeout", "10m", "--", "ls", "-l", "$DISK"});
    EXPECT_EQ(r.code, c.local) << c.remote;
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err");
    auto req = portal.requests().at(0);
    EXPECT_EQ(req.target, "/run/vm/box/disk-exec?scenario=boot&timeout=10m");
    EXPECT_EQ(req.body, "ls -l $DISK");
  }
}

TEST_F(VmTest, WaitSendsItsQueryAndMapsTheTimeout) {
  // The colon in the serial pattern is encoded as %3A, and a missing --timeout adds timeout=5m.
  portal.on("POST", "/run/vm/box/wait?scenario=boot&serial=login%3A&timeout=5m",
            portal_double::json(Json{{"met", true}, {"next", 4096}}));
  auto r = run({"vm", "box", "wait", "--serial", "login:"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The offset for the next wait goes to standard error, leaving standard output empty.
  EXPECT_EQ(r.err, "next: 4096\n");
  portal.on("POST", "/run/vm/box/wait?scenario=boot&state=off&timeout=90s",
            portal_double::text("late", 408));
  // With --state the --since value is not sent, as the expected query shows. A 408 maps to exit 3
  // with the fixed not-met text.
  auto t = run({"vm", "box", "wait", "--state=off", "--since", "5", "--timeout", "90s"});
  EXPECT_EQ(t.code, 3);
  EXPECT_EQ(t.err, "morvend vm wait: not met before the timeout\n");
  portal.on("POST", "/run/vm/box/wait?scenario=boot&serial=x&since=12&timeout=5m",
            portal_double::text("boom", 500));
  // With --serial the --since value is sent.
  auto e = run({"vm", "box", "wait", "--serial", "x", "--since", "12"});
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.err, "morvend vm wait: 500 Internal Server Error: boom\n");
  // Only the status tells a wait that ran out, not a 408 somewhere in a text.
  portal.on("POST", "/run/vm/box/wait?scenario=boot&state=on&timeout=5m",
            portal_double::text("upstream gave 408", 502));
  auto other = run({"vm", "box", "wait", "--state", "on"});
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(other.err, "morvend vm wait: 502 Bad Gateway: upstream gave 408\n");
}

TEST_F(VmTest, SerialStreamsTheLogAndPrintsTheNextOffset) {
  // The log is served in chunks of 4096 bytes, so the command must stream and join them.
  portal_double::Response log =
      portal_double::text(std::string(200000, 'c'), 200, "application/octet-stream");
  log.headers.emplace_back("X-Serial-Next", "200000");
  log.chunk = 4096;
  portal.on("GET", "/run/vm/box/serial?scenario=boot&since=0", log);
  auto r = run({"vm", "box", "serial"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.size(), 200000u);
  EXPECT_EQ(r.err, "next: 200000\n");
  auto req = portal.requests().at(0);
  EXPECT_EQ(req.header("Authorization"), "Bearer run-token");
  EXPECT_EQ(req.header("Content-Type"), "");

  portal.on("GET", "/run/vm/box/serial?scenario=boot&since=7", portal_double::text(""));
  // An answer without X-Serial-Next still prints the next line, with nothing after the colon.
  EXPECT_EQ(run({"vm", "box", "serial", "--since=7"}).err, "next: \n");
  portal.on("GET", "/run/vm/box/serial?scenario=boot&since=9",
            portal_double::text(std::string(10000, 'e') + "  ", 502));
  auto bad = run({"vm", "box", "serial", "--since", "9"});
  EXPECT_EQ(bad.code, 1);
  // Of the 10002-byte error body only the first 4096 bytes appear, with the trailing spaces gone.
  // serial puts no colon before the text, unlike vm wait.
  EXPECT_EQ(bad.err, "morvend vm serial: 502 Bad Gateway " + std::string(4096, 'e') + "\n");
  // A log cut off on the way is an error, and no offset is offered past
  // what was not shown.
  portal_double::Response cut = log;
  // The double stops sending after 5000 of the 200000 promised bytes.
  cut.cutAfter = 5000;
  portal.on("GET", "/run/vm/box/serial?scenario=boot&since=11", cut);
  auto broken = run({"vm", "box", "serial", "--since", "11"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_TRUE(broken.err.starts_with("morvend vm serial: ")) << broken.err;
  EXPECT_EQ(broken.err.find("next:"), std::string::npos) << broken.err;
  // A missing API also fails, and the message keeps the serial prefix.
  auto noApi = run({"vm", "box", "serial"}, {.env = {{"MORVEND_API", ""}}});
  EXPECT_EQ(noApi.code, 1);
  EXPECT_TRUE(noApi.err.starts_with("morvend vm serial: ")) << noApi.err;
}

TEST_F(VmTest, FirmwareConfigLinksKeysAndUsb) {
  // One prefix handler answers every VM request, so each case is judged only by what it sent.
  portal.onPrefix("POST", "/run/vm/box/",
                  [](const portal_double::Request&) { return portal_double::text(""); });
  // The image is one byte more than 1 MiB; a plug from it asks for size=2M, which is the size
  // rounded up to whole MiB.
  auto img = tmp.write("disk.img", std::string(1048577, 'u'));
  auto cfg = tmp.write("cfg.bin", "bytes\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> sent;  // target, body
    std::string input = "";  // standard input, for a file named /dev/stdin
  } cases[] = {
      {{"fw-cfg", "opt/a", "v 1"}, {{"/run/vm/box/fw-cfg?scenario=boot&entry=opt%2Fa", "v 1"}}},
      {{"fw-cfg", "opt/a", "--file"},
       {{"/run/vm/box/fw-cfg?scenario=boot&entry=opt%2Fa", "--file"}}},
      {{"fw-cfg", "opt/a", "--file", cfg.string()},
       {{"/run/vm/box/fw-cfg?scenario=boot&entry=opt%2Fa", "bytes\n"}}},
      {{"link", "lan", "down"}, {{"/run/vm/box/link?scenario=boot&net=lan&state=down", ""}}},
      {{"firmware", "uefi"}, {{"/run/vm/box/firmware?scenario=boot&to=uefi", ""}}},
      {{"key", "ctrl-alt-f7"}, {{"/run/vm/box/key?scenario=boot&key=ctrl-alt-f7", ""}}},
      {{"usb", "unplug", "1"}, {{"/run/vm/box/usb?scenario=boot&action=unplug&slot=1", ""}}},
      {{"usb", "plug", "1", "8G"},
       {{"/run/vm/box/usb?scenario=boot&action=plug&size=8G&slot=1", ""}}},
      {{"usb", "set", "2", "--file", img.string()},
       {{"/run/vm/box/usb-image?scenario=boot&slot=2&when=boot", std::string(1048577, 'u')}}},
      {{"usb", "plug", "2", "--file", img.string()},
       {{"/run/vm/box/usb-image?scenario=boot&slot=2&when=hot", std::string(1048577, 'u')},
        {"/run/vm/box/usb?scenario=boot&action=plug&size=2M&slot=2", ""}}},
      // A pipe has no size ahead: all of it is sent, and the size counted.
      {{"usb", "plug", "3", "--file", "/dev/stdin"},
       {{"/run/vm/box/usb-image?scenario=boot&slot=3&when=hot", std::string(1048577, 'p')},
        {"/run/vm/box/usb?scenario=boot&action=plug&size=2M&slot=3", ""}},
       std::string(1048577, 'p')},
  };
  for (const auto& c : cases) {
    portal.clearRequests();
    std::vector<std::string> args = {"vm", "box"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The input feeds standard input only for the case that reads /dev/stdin; the other cases give
    // an empty string.
    auto r = run(args, {.input = c.input});
    EXPECT_EQ(r.code, 0) << c.args[0] << r.err;
    auto reqs = portal.requests();
    ASSERT_EQ(reqs.size(), c.sent.size()) << c.args[0];
    for (size_t i = 0; i < reqs.size(); ++i) {
      EXPECT_EQ(reqs[i].target, c.sent[i].first);
      EXPECT_EQ(reqs[i].body, c.sent[i].second) << c.sent[i].first;
    }
  }
  auto missing = run({"vm", "box", "usb", "set", "1", "--file", (tmp / "nope").string()});
  // A missing image file fails on open, before anything is sent.
  EXPECT_EQ(missing.err,
            "morvend vm usb: open " + (tmp / "nope").string() + ": no such file or directory\n");
}

TEST_F(VmTest, UsageTexts) {
  const std::string general = run({"vm"}).err;
  // The general text is checked only at its start and end.
  ASSERT_TRUE(general.starts_with(
      "usage: morvend vm <name> start|stop|reset|shutdown | screenshot <file.png> |"));
  ASSERT_TRUE(
      general.ends_with("wait (--state on|off | --serial REGEX [--since N]) [--timeout 5m]\n"));
  const std::string diskExec =
      "usage: morvend vm <name> disk-exec [--timeout 600] -- <command...> (the VM stopped; $DISK "
      "is its disk)\n";
  const std::string wait =
      "usage: morvend vm <name> wait (--state on|off | --serial REGEX [--since N]) [--timeout "
      "5m]\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"vm", "box"}, general},
      {{"vm", "box", "disk-exec", "--"}, diskExec},
      {{"vm", "box", "disk-exec", "--timeout", "5"}, diskExec},
      {{"vm", "box", "wait"}, wait},
      {{"vm", "box", "wait", "--state", "off", "--serial", "login:"}, wait},
      {{"vm", "box", "wait", "--state", "off", "extra"}, wait},
      {{"vm", "box", "fw-cfg", "a", "b", "c"}, general},
      {{"vm", "box", "usb", "set", "1", "8G"}, general},
      {{"vm", "box", "link", "lan"}, general},
      {{"vm", "box", "key", "a", "b"}, general},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
  // All usage errors exit 2 and send nothing.
  EXPECT_TRUE(portal.requests().empty());
}

}  // namespace
