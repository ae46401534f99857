// `morvend runs console`: a VM's serial console on this terminal. The main
// loop prints what the portal sends; the input pump beside it sends what is
// typed, until Ctrl-] or the end of input.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/context.hpp"
#include "cli/fd.hpp"
#include "cli/json.hpp"
#include "cli/output.hpp"
#include "cli/restore_on_signal.hpp"
#include "portal/client.hpp"
#include "portal/console_ws.hpp"
#include "runs/cmd_runs.hpp"

namespace morvend {

namespace {

constexpr unsigned char ctrlBracket = 0x1D;
constexpr size_t pieceMax = 1024;

// Raw mode on standard input while the console is attached, when it is a
// terminal: no line editing, no echo, control keys passed through as bytes.
// An ending signal puts the terminal back as well.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    onSignal_.emplace(&putBack, &saved_);
    termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~RawTerminal() {
    if (onSignal_) putBack(&saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  static void putBack(const void* saved) noexcept {
    tcsetattr(STDIN_FILENO, TCSANOW, static_cast<const termios*>(saved));
  }
  termios saved_{};
  std::optional<RestoreOnSignal> onSignal_;
};

// Reads standard input beside the main loop and sends each piece; a wake-up
// pipe lets the console end it without waiting for a key.
class InputPump {
 public:
  explicit InputPump(ConsoleSocket& socket) : socket_(socket) {
    if (int ends[2]; pipe2(ends, O_CLOEXEC) == 0) {
      wakeRead_.reset(ends[0]);
      wakeWrite_.reset(ends[1]);
    }
    thread_ = std::thread([this] { pump(); });
  }
  ~InputPump() {
    if (wakeWrite_.isOpen()) {
      char c = 0;
      (void)!write(wakeWrite_.get(), &c, 1);
    }
    thread_.join();
  }
  InputPump(const InputPump&) = delete;
  InputPump& operator=(const InputPump&) = delete;

 private:
  void pump() {
    char buf[pieceMax];
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
      int n = poll(fds, wakeRead_.isOpen() ? 2 : 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || fds[1].revents) break;
      ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) break;
      std::string_view piece(buf, static_cast<size_t>(got));
      size_t quit = piece.find(static_cast<char>(ctrlBracket));
      if (quit != std::string_view::npos) {
        if (quit > 0) socket_.send(std::string(piece.substr(0, quit)));
        break;
      }
      socket_.send(std::string(piece));
    }
    socket_.stop();
  }

  ConsoleSocket& socket_;
  Fd wakeRead_;
  Fd wakeWrite_;
  std::thread thread_;
};

struct consoleControl {
  std::string mode;
  bool ended = false;
  static constexpr auto fields() {
    return std::tuple{field("mode", &consoleControl::mode), field("ended", &consoleControl::ended)};
  }
};

void printBytes(Context& ctx, std::string_view data) {
  std::fwrite(data.data(), 1, data.size(), ctx.io.out);
  std::fflush(ctx.io.out);
}

}  // namespace

int runsConsole(Context& ctx, const std::string& id, const std::string& vm) {
  auto access = portal(ctx);
  if (!access) return failCLI(ctx.io, access.error());
  auto socket = ConsoleSocket::dial(ctx.env, consoleUrl(access->base, id, vm), access->token,
                                    ctx.portal.callTimeout);
  if (!socket) return failCLI(ctx.io, socket.error());
  errf(ctx, "console of %s (run #%s); Ctrl-] quits\r\n", vm, id);

  bool ended = false;
  {
    RawTerminal raw;
    InputPump pump(**socket);
    (void)(*socket)->run([&](bool binary, std::string_view data) {
      if (binary) {
        printBytes(ctx, data);
        return true;
      }
      consoleControl c;
      if (auto parsed = parseJson(data)) (void)decodeJson(*parsed, c);
      if (c.ended) {
        err(ctx, "\r\n[the scenario ended]\r\n");
        ended = true;
        return false;
      }
      if (c.mode == "full") {
        err(ctx, "\r\n[paused or held: you can type]\r\n");
      } else if (!c.mode.empty()) {
        err(ctx, "\r\n[read-only: the scenario runs]\r\n");
      }
      return true;
    });
  }
  if (!ended) err(ctx, "\r\nconsole closed\r\n");
  return 0;
}

}  // namespace morvend
