#pragma once
// `morvend mcp` as a live process, for tests that send a request, read its
// answer, then send the next, against a double whose answers can be held.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "mcp/mcp_process.hpp"
#include "mcp/mcp_session.hpp"

namespace morvend_test {

// Holds the portal's answers until the test opens it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mu_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return open_; });
  }
  // Until n requests wait at the gate.
  void arrivals(int n) {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= n; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

class McpLive : public McpTest {
 protected:
  ~McpLive() override { gate->open(); }

  // `addressSpace`: as McpProcess has it.
  std::unique_ptr<McpProcess> start(std::vector<std::string> words = {}, size_t addressSpace = 0) {
    words.insert(words.begin(), "mcp");
    std::map<std::string, std::string> env = {{"MORVEND_URL", portal.url()},
                                              {"MORVEND_TOKEN_FILE", (tmp / "token").string()}};
    // Under a limit of address space, the allocator's reserve for each
    // thread (64 MiB, mostly never used) would count as much as the memory
    // the test is about; two reserves keep the count steady.
    if (addressSpace > 0) env["MALLOC_ARENA_MAX"] = "2";
    return std::make_unique<McpProcess>(words, env, addressSpace);
  }

  // A run record, held at the gate before it is answered.
  void heldRun(const std::string& target, Json run) {
    portal.on("GET", target, [gate = gate, run](const portal_double::Request&) {
      gate->pass();
      return portal_double::json(run);
    });
  }

  static std::string toolCall(const Json& id, const std::string& tool, const Json& arguments,
                              const Json& meta = nullptr) {
    Json params = {{"name", tool}, {"arguments", arguments}};
    if (!meta.is_null()) params["_meta"] = meta;
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", params}}
        .dump();
  }
  static std::string cancel(const Json& id) {
    return Json{{"jsonrpc", "2.0"},
                {"method", "notifications/cancelled"},
                {"params", {{"requestId", id}, {"reason", "the user pressed stop"}}}}
        .dump();
  }
  static std::string ping(int id) {
    return R"({"jsonrpc":"2.0","method":"ping","id":)" + std::to_string(id) + "}";
  }
  static Json pong(int id) {
    return Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", Json::object()}};
  }
  // The value of a tool's answer, from its text.
  static Json valueOf(const Json& answer) {
    return Json::parse(answer.value("/result/content/0/text"_json_pointer, std::string("null")));
  }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

}  // namespace morvend_test
