// `morvend runs console`: a VM's serial console on this terminal. The main
// loop prints what the portal sends; the input pump beside it sends what is
// typed, until Ctrl-] or the end of input.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "cli/context.hpp"
#include "cli/json.hpp"
#include "cli/output.hpp"
#include "portal/client.hpp"
#include "portal/console_ws.hpp"
#include "runs/cmd_runs.hpp"

namespace morvend {

namespace {

constexpr unsigned char ctrlBracket = 0x1D;
constexpr size_t pieceMax = 1024;

// The terminal as it was, for restoring also when a signal ends the process.
termios savedTerminal;
volatile sig_atomic_t terminalRaw = 0;
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreAndDie(int sig) {
  if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Raw mode on standard input while the console is attached, when it is a
// terminal: no line editing, no echo, control keys passed through as bytes.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = restoreAndDie;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &sa, &saved_[i]);
    termios raw = savedTerminal;
    cfmakeraw(&raw);
    terminalRaw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminalRaw = 0;
    active_ = true;
  }
  ~RawTerminal() {
    if (!active_) return;
    if (terminalRaw) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalRaw = 0;
    for (size_t i = 0; i < std::size(endingSignals); ++i)
      sigaction(endingSignals[i], &saved_[i], nullptr);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  bool active_ = false;
  struct sigaction saved_[std::size(endingSignals)]{};
};

// Reads standard input beside the main loop and sends each piece; a wake-up
// pipe lets the console end it without waiting for a key.
class InputPump {
 public:
  explicit InputPump(ConsoleSocket& socket) : socket_(socket) {
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { pump(); });
  }
  ~InputPump() {
    if (wake_[1] >= 0) {
      char c = 0;
      (void)!write(wake_[1], &c, 1);
    }
    thread_.join();
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
  }
  InputPump(const InputPump&) = delete;
  InputPump& operator=(const InputPump&) = delete;

 private:
  void pump() {
    char buf[pieceMax];
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int n = poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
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
  int wake_[2] = {-1, -1};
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
  auto socket = ConsoleSocket::dial(ctx.env, consoleUrl(access->base, id, vm), access->token);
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
