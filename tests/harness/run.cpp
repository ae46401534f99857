/*
 * Starts the built binary from a prebuilt argv and envp, either by exec in a forked child or by
 * posix_spawn with pipes as its standard streams. It then pumps those pipes until both outputs
 * close, and reaps the child for its exit code and peak memory. runMorvend ties these together:
 * morvendEnvironment builds the environment, ExecImage::spawn starts the process, a poll loop
 * feeds standard input and drains output, and reap collects the status. TempDir and readFile give
 * tests a private folder and file reads. PortalTest::run fills in the portal's address and token
 * file before calling runMorvend.
 */
#include "harness/run.hpp"

#include "support/environment.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace morvend_test {

namespace {

// Adds O_NONBLOCK to the descriptor's existing flags, so read and write in the poll loop return
// EAGAIN instead of waiting.
void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

ExecImage::ExecImage(const std::vector<std::string>& args, const std::vector<std::string>& env)
    : words_{MORVEND_BIN}, envs_(env) {
  words_.insert(words_.end(), args.begin(), args.end());
  // argv_ and envp_ hold pointers into the strings of words_ and envs_; neither vector changes
  // after this, so the pointers stay valid as long as the object lives.
  for (auto& w : words_) argv_.push_back(w.data());
  // Both arrays end with a null pointer, as execve and posix_spawn require.
  argv_.push_back(nullptr);
  for (auto& e : envs_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

void ExecImage::exec() const {
  execve(MORVEND_BIN, argv_.data(), envp_.data());
  // Reached only when execve fails; _exit leaves without running exit handlers or flushing stdio
  // buffers copied from the parent.
  _exit(127);
}

// posix_spawn, not fork: a fork copies the whole address space's page
// tables, which in a sanitized test (its shadow memory, the double's
// buffers) made starting the program cost more system time than running it.
pid_t ExecImage::spawn(int in, int out, int err, const char* cwd) const {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes are close-on-exec, but the copies made on 0, 1 and 2 are not, so the child keeps
  // exactly these three.
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, MORVEND_BIN, &actions, nullptr, argv_.data(), envp_.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number rather than setting errno, so rc itself goes to strerror.
  if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
  return pid;
}

std::vector<std::string> morvendEnvironment(const std::map<std::string, std::string>& extra) {
  // A std::map, so later assignments replace these defaults and the result comes out sorted by
  // name.
  std::map<std::string, std::string> env = {
      {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", std::getenv("HOME") ? std::getenv("HOME") : "/tmp"},
      {"TZ", "UTC"},
      {"MORVEND_NO_UPDATE_NOTE", "1"},
  };
  // The sanitizers' settings pass through, so the child reports the way the test process does.
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(keep)) env[keep] = v;
  }
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> envs;
  for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
  return envs;
}

RunResult runMorvend(const std::vector<std::string>& args, const RunOptions& options) {
  const ExecImage image(args, morvendEnvironment(options.env));
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

  // Close-on-exec, so that the child keeps only the three it is given (and
  // a child that other tests start meanwhile, none of them).
  int in[2], outp[2], errp[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(outp, O_CLOEXEC) || pipe2(errp, O_CLOEXEC))
    throw std::runtime_error("pipe");
  pid_t pid = image.spawn(in[0], outp[1], errp[1], cwd);
  close(in[0]);
  close(outp[1]);
  close(errp[1]);
  // Without this, writing to a child that has already exited would raise SIGPIPE and end the test
  // process; instead write fails and standard input is closed.
  signal(SIGPIPE, SIG_IGN);
  setNonBlocking(in[1]);
  setNonBlocking(outp[0]);
  setNonBlocking(errp[0]);

  RunResult r;
  size_t written = 0;
  bool inOpen = true;
  // With no input the child sees end of file at once rather than blocking on a read.
  if (options.input.empty()) {
    close(in[1]);
    inOpen = false;
  }
  bool outOpen = true, errOpen = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  char buf[65536];
  while (outOpen || errOpen) {
    std::vector<pollfd> fds;
    if (outOpen) fds.push_back({outp[0], POLLIN, 0});
    if (errOpen) fds.push_back({errp[0], POLLIN, 0});
    if (inOpen) fds.push_back({in[1], POLLOUT, 0});
    // Checked each round, and poll waits at most 200 ms, so a hung child is killed within about
    // that long after the deadline; output it had not yet written is lost.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    poll(fds.data(), fds.size(), 200);
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in[1]) {
        // A partial write advances written, and the next POLLOUT continues from there.
        ssize_t n = write(in[1], options.input.data() + written, options.input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // Closing after the last byte gives the child end of file; a failed write, such as EPIPE
        // once the child is gone, closes it too.
        if (n < 0 || written == options.input.size()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      // A hang-up also shows in revents and reads 0 here, which ends that stream; EAGAIN only
      // means nothing is ready yet.
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n > 0) {
        (p.fd == outp[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (n < 0 && errno != EAGAIN)) {
        if (p.fd == outp[0]) outOpen = false;
        if (p.fd == errp[0]) errOpen = false;
      }
    }
  }
  if (inOpen) close(in[1]);
  close(outp[0]);
  close(errp[0]);
  // Runs after both outputs close or after the kill, so it waits for the child's end in either
  // case.
  r.code = reap(pid, &r.peakMemory);
  return r;
}

int reap(pid_t pid, size_t* peakMemory) {
  int status = 0;
  rusage usage{};
  // Retried when a signal interrupts the wait.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Linux counts the peak in KiB.
  if (peakMemory) *peakMemory = static_cast<size_t>(usage.ru_maxrss) * 1024;
  // For example, a child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TempDir::TempDir() {
  std::random_device rd;
  // The random number and the process id keep the folders of parallel tests apart.
  path_ = std::filesystem::temp_directory_path() /
          ("morvend-test-" + std::to_string(rd()) + std::to_string(getpid()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restores the owner's rights on the folder itself, so a test that took them away does not block
  // removal; the error_code forms keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  auto p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode writes the content byte for byte, replacing any file of that name.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

PortalTest::PortalTest() {
  // The token followed by a newline.
  tmp.write("token", token + "\n");
}

RunResult PortalTest::run(const std::vector<std::string>& args, RunOptions options) {
  // try_emplace leaves any variable the test already set, so options.env overrides these defaults.
  auto set = [&](const std::string& k, const std::string& v) { options.env.try_emplace(k, v); };
  set("MORVEND_URL", portal.url());
  set("MORVEND_TOKEN_FILE", (tmp / "token").string());
  set("MORVEND_API", portal.url());
  set("MORVEND_TOKEN", "run-token");
  set("SCENARIO", "boot");
  return runMorvend(args, options);
}

}  // namespace morvend_test
