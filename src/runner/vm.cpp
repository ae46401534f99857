// `morvend vm <name> ...`: one test VM of the scenario, through the runner
// API. The forms are tried in order; the first that fits is taken.
#include <unistd.h>

#include "cli/context.hpp"
#include "cli/escape.hpp"
#include "cli/output.hpp"
#include "cli/part_file.hpp"
#include "cli/sub_command.hpp"
#include "cli/sys_error.hpp"
#include "cli/text.hpp"
#include "portal/answer_excerpt.hpp"
#include "runner/channel.hpp"
#include "runner/commands.hpp"

namespace morvend {

namespace {

// Printed, with exit status 2, when no form of the command fits.
constexpr std::string_view vmUsage =
    "usage: morvend vm <name> start|stop|reset|shutdown | screenshot <file.png> | key "
    "<ctrl-alt-f7> | "
    "serial [--since <byte>] | disk-exec -- <cmd> | fw-cfg <opt/entry> (<value> | --file <path>) | "
    "firmware uefi|bios | link <net> down|up | usb plug <slot> (<size> | --file <img>) | "
    "usb unplug <slot> | usb set <slot> --file <img> | "
    "wait (--state on|off | --serial REGEX [--since N]) [--timeout 5m]\n";
constexpr std::string_view diskExecUsage =
    "usage: morvend vm <name> disk-exec [--timeout 600] -- <command...> (the VM stopped; $DISK is "
    "its disk)\n";
constexpr std::string_view waitUsage =
    "usage: morvend vm <name> wait (--state on|off | --serial REGEX [--since N]) [--timeout 5m]\n";

// "/run/vm/<name><word>?scenario=<SCENARIO>", then "&" and further values.
std::string vmPath(Context& ctx, const std::string& name, std::string_view word,
                   const std::map<std::string, std::string>& values = {}) {
  std::string path = "/run/vm/" + name + std::string(word) + "?scenario=" + scenarioName(ctx);
  if (!values.empty()) path += "&" + encodeQuery(values);
  return path;
}

int vmFail(Context& ctx, std::string_view form, const Error& e) {
  // An empty form gives the bare "morvend vm:" prefix, which power actions use.
  return failWith(ctx.io, form.empty() ? "morvend vm:" : goSprintf("morvend vm %s:", form), e);
}

int screenshot(Context& ctx, const std::string& name, const std::string& file) {
  auto png = runAPIRaw(ctx, "GET", vmPath(ctx, name, "/screenshot"));
  if (!png) return vmFail(ctx, "screenshot", png.error());
  if (auto st = writeWhole(file, *png); !st) return vmFail(ctx, "screenshot", st.error());
  return 0;
}

int diskExec(Context& ctx, const std::string& name, const Words& words) {
  // flag splits off --timeout and returns the words left over. One leading "--" is then dropped,
  // so the command is whatever follows it.
  auto [timeout, rest] = flag(words, "--timeout");
  if (!rest.empty() && rest[0] == "--") rest.erase(rest.begin());
  if (rest.empty()) {
    err(ctx, diskExecUsage);
    return 2;
  }
  std::map<std::string, std::string> values;
  if (!timeout.empty()) values["timeout"] = timeout;
  // The command words are joined with single spaces into the request body. A timeout is sent only
  // when one was given.
  auto answer =
      runAPIRaw(ctx, "POST", vmPath(ctx, name, "/disk-exec", values), {.bytes = join(rest, " ")});
  if (!answer) return vmFail(ctx, "disk-exec", answer.error());
  struct DiskExecAnswer {
    int64_t exit = 0;
    std::string stdout_, stderr_;
    static constexpr auto fields() {
      return std::tuple{field("exit", &DiskExecAnswer::exit),
                        field("stdout", &DiskExecAnswer::stdout_),
                        field("stderr", &DiskExecAnswer::stderr_)};
    }
  } result;
  (void)decodeJsonText(*answer, result);  // what does not decode stays zero
  out(ctx, result.stdout_);
  err(ctx, result.stderr_);
  // The command's output is replayed on stdout and stderr, and its exit code is passed on. A code
  // outside 0..255, such as -1 or 300, becomes 1.
  return result.exit >= 0 && result.exit <= 255 ? static_cast<int>(result.exit) : 1;
}

int waitFor(Context& ctx, const std::string& name, const Words& words) {
  auto [state, a] = flag(words, "--state");
  auto [serial, b] = flag(a, "--serial");
  auto [since, c] = flag(b, "--since");
  auto [timeout, left] = flag(c, "--timeout");
  // Exactly one of --state and --serial must be given, and no other words may be left over.
  // --since is accepted with --state but is then not sent.
  if (!left.empty() || state.empty() == serial.empty()) {
    err(ctx, waitUsage);
    return 2;
  }
  // The timeout defaults to "5m" and is always sent.
  std::map<std::string, std::string> values = {{"timeout", timeout.empty() ? "5m" : timeout}};
  if (!state.empty()) {
    values["state"] = state;
  } else {
    values["serial"] = serial;
    if (!since.empty()) values["since"] = since;
  }
  auto answer = runAPIRaw(ctx, "POST", vmPath(ctx, name, "/wait", values));
  if (!answer) {
    // Only the runner API's status says the wait ran out: a 408 in some
    // other text (an address, a body) does not.
    if (answer.error().status == 408) {
      err(ctx, "morvend vm wait: not met before the timeout\n");
      // Exit 3 sets a timeout apart from usage errors (2) and other failures (1).
      return 3;
    }
    return vmFail(ctx, "wait", answer.error());
  }
  struct WaitAnswer {
    bool met = false;
    int64_t next = 0;
    static constexpr auto fields() {
      return std::tuple{field("met", &WaitAnswer::met), field("next", &WaitAnswer::next)};
    }
  } wait;
  (void)decodeJsonText(*answer, wait);
  // For a serial wait, the offset to continue from is printed on stderr. A state wait prints
  // nothing.
  if (!serial.empty()) errf(ctx, "next: %d\n", wait.next);
  return 0;
}

int serialLog(Context& ctx, const std::string& name, const Words& words) {
  auto [since, rest] = flag(words, "--since");
  // since defaults to "0" and is query-escaped. This form builds its path without vmPath.
  std::string path = "/run/vm/" + name + "/serial?scenario=" + scenarioName(ctx) +
                     "&since=" + queryEscape(since.empty() ? "0" : since);
  auto req = runnerRequest(ctx, "GET", path, std::chrono::seconds(60));
  if (!req) return vmFail(ctx, "serial", req.error());
  int status = 0;
  AnswerExcerpt errorBody;
  // The sink relies on the status that onHead stores. With a 200 the body is written to stdout as
  // it arrives; otherwise it is collected in errorBody for the error message.
  req->onHead = [&](const HttpResponse& head) { status = head.status; };
  req->sink = [&](std::string_view piece) {
    if (status == 200) {
      out(ctx, piece);
      return true;
    }
    return errorBody.add(piece);
  };
  auto resp = httpDo(*req);
  // Also a log cut off part-way: the offset header names the end of the
  // whole log, and a script that went on from it would skip what it missed.
  if (!resp) return vmFail(ctx, "serial", resp.error());
  if (resp->status != 200) {
    // A failing status prints the status text and the trimmed excerpt of the body, then exits 1.
    errf(ctx, "morvend vm serial: %s %s\n", resp->statusText(), trimSpace(errorBody.text()));
    return 1;
  }
  // stdout is flushed before "next" goes to stderr, so that line follows the whole log when both
  // streams go to one place.
  std::fflush(ctx.io.out);
  errf(ctx, "next: %s\n", resp->header("X-Serial-Next"));
  return 0;
}

int fwCfg(Context& ctx, const std::string& name, const Words& w) {
  RawBody body;
  std::optional<FileBody> file;
  // w still holds the VM name and "fw-cfg", so w[2] is the entry. Five words mean "--file" with
  // the path in w[4]; otherwise w[3] is the value itself.
  if (w.size() == 5) {
    // file is declared outside the branch so that it stays in scope until the request built from
    // its body has run.
    auto f = FileBody::open(w[4]);
    if (!f) return vmFail(ctx, "fw-cfg", f.error());
    file.emplace(std::move(*f));
    body = file->body();
  } else {
    body.bytes = w[3];
  }
  auto r = runAPIRaw(ctx, "POST", vmPath(ctx, name, "/fw-cfg", {{"entry", w[2]}}), std::move(body));
  if (!r) return vmFail(ctx, "fw-cfg", r.error());
  return 0;
}

int usbImage(Context& ctx, const std::string& name, const std::string& how, const std::string& slot,
             const std::string& image) {
  auto file = FileBody::open(image);
  if (!file) return vmFail(ctx, "usb", file.error());
  // "plug" uploads the image for a hot plug and "set" uploads it for boot. set ends after the
  // upload.
  std::string when = how == "plug" ? "hot" : "boot";
  auto r = runAPIRaw(ctx, "POST", vmPath(ctx, name, "/usb-image", {{"slot", slot}, {"when", when}}),
                     file->body());
  if (!r) return vmFail(ctx, "usb", r.error());
  if (how == "set") return 0;
  constexpr int64_t mib = int64_t{1024} * 1024;
  int64_t size = file->sent();
  // A plug then asks for the device with the sent size rounded up to whole MiB, so 1,500,000 bytes
  // gives "2M".
  std::string mb = std::to_string((size + mib - 1) / mib) + "M";
  auto p = runAPIRaw(ctx, "POST",
                     vmPath(ctx, name, "/usb", {{"action", "plug"}, {"slot", slot}, {"size", mb}}));
  if (!p) return vmFail(ctx, "usb", p.error());
  return 0;
}

int simple(Context& ctx, std::string_view form, const std::string& name,
           const std::map<std::string, std::string>& values) {
  // The form is used both as the path word and as the error prefix.
  auto r = runAPIRaw(ctx, "POST", vmPath(ctx, name, "/" + std::string(form), values));
  if (!r) return vmFail(ctx, form, r.error());
  return 0;
}

int power(Context& ctx, const std::string& name, const std::string& action) {
  auto answer = runAPI(ctx, "POST", vmPath(ctx, name, "/" + action), std::nullopt);
  if (!answer) return vmFail(ctx, "", answer.error());
  struct PowerAnswer {
    std::string ip;
    static constexpr auto fields() { return std::tuple{field("ip", &PowerAnswer::ip)}; }
  } p;
  // An "ip" in the answer is printed on stdout. No ip, or an answer that does not decode, prints
  // nothing.
  if (decodeJsonText(*answer, p) && !p.ip.empty()) out(ctx, p.ip + "\n");
  return 0;
}

}  // namespace

int cmdVM(Context& ctx, const Words& w) {
  const size_t n = w.size();
  const std::string action = n > 1 ? w[1] : "";
  // With no words at all, name is bound to the empty action.
  const std::string& name = n > 0 ? w[0] : action;
  auto usb = [name](Context& ctx, const Words& a) {
    // Plug with a size, or unplug, sent as plain values: "plug 2 64M" gives action plug, slot 2,
    // size 64M.
    std::map<std::string, std::string> values = {{"action", a[0]}, {"slot", a[1]}};
    if (a.size() == 3) values["size"] = a[2];
    return simple(ctx, "usb", name, values);
  };
  // The words after the VM's name: the action, then its own words.
  const SubCommand actions[] = {
      {"screenshot", exactly(1),
       [&](Context& ctx, const Words& a) { return screenshot(ctx, name, a[0]); }},
      {"disk-exec", atLeast(1),
       [&](Context& ctx, const Words& a) { return diskExec(ctx, name, a); }},
      {"wait", anyArgs, [&](Context& ctx, const Words& a) { return waitFor(ctx, name, a); }},
      {"serial", anyArgs, [&](Context& ctx, const Words& a) { return serialLog(ctx, name, a); }},
      {"fw-cfg",
       [](const Words& a) { return a.size() == 2 || (a.size() == 3 && a[1] == "--file"); },
       [&](Context& ctx, const Words&) { return fwCfg(ctx, name, w); }},
      {"usb",
       [](const Words& a) {
         // Four words with "--file" upload an image: "plug 2 --file x.img" hot-plugs it, and "set
         // 2 --file x.img" sets it for boot.
         return a.size() == 4 && (a[0] == "plug" || a[0] == "set") && a[2] == "--file";
       },
       [&](Context& ctx, const Words& a) { return usbImage(ctx, name, a[0], a[1], a[3]); }},
      {"usb",
       [](const Words& a) {
         return (a.size() == 3 && a[0] == "plug") || (a.size() == 2 && a[0] == "unplug");
       },
       usb},
      {"link", exactly(2),
       [&](Context& ctx, const Words& a) {
         return simple(ctx, "link", name, {{"net", a[0]}, {"state", a[1]}});
       }},
      {"firmware", exactly(1),
       [&](Context& ctx, const Words& a) {
         return simple(ctx, "firmware", name, {{"to", a[0]}});
       }},
      {"key", exactly(1),
       [&](Context& ctx, const Words& a) {
         auto r = runAPI(ctx, "POST", vmPath(ctx, name, "/key", {{"key", a[0]}}), std::nullopt);
         if (!r) return vmFail(ctx, "key", r.error());
         return 0;
       }},
  };
  // Only the words after the VM name are matched against the forms. A form that fits yields the
  // exit code.
  if (auto code = runSubCommand(ctx, actions, wordsFrom(w, 1))) return *code;
  // Any other action with no words of its own is a power action.
  if (n == 2) return power(ctx, name, action);
  // A missing action, or an action whose words fit no form, ends here with status 2.
  err(ctx, vmUsage);
  return 2;
}

}  // namespace morvend
