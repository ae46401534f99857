/*
 * Reads quota settings of the form "class.resource=number" into the quota's keys and writes a
 * quota back as one line of words. Only the classes runner and test, and the resources vms, ram,
 * disk and cores, are known. "test.ram=16" sets test_ram_gb to 16.
 */
#include "portal/quota_words.hpp"

#include <charconv>

#include "cli/go_printf.hpp"
#include "cli/gofmt.hpp"

namespace morvend {

std::optional<int64_t> scanInt(std::string_view text) {
  std::string_view s = text;
  // One sign only: from_chars would take a minus after a plus ("+-5"), and
  // the digits must follow it at once ("--5" is no number).
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  // The pointer test means a plus was not removed, so a minus is honoured only as the text's first
  // character: "-5" reads, "+-5" does not.
  std::string_view digits = !s.empty() && s[0] == '-' && s.data() == text.data() ? s.substr(1) : s;
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  // The minus goes to from_chars with the digits, so the smallest int64 reads too.
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<std::pair<std::string, int64_t>> quotaSetting(std::string_view setting) {
  auto eq = setting.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = setting.substr(0, eq);
  auto dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view cls = key.substr(0, dot);
  std::string_view res = key.substr(dot + 1);
  if (cls != "runner" && cls != "test") return std::nullopt;
  static const std::pair<std::string_view, std::string_view> suffixes[] = {
      {"vms", "_vms"}, {"ram", "_ram_gb"}, {"disk", "_disk_gb"}, {"cores", "_cores"}};
  for (const auto& [name, suffix] : suffixes) {
    if (res != name) continue;
    auto n = scanInt(setting.substr(eq + 1));
    if (!n) return std::nullopt;
    return std::pair{std::string(cls) + std::string(suffix), *n};
  }
  return std::nullopt;
}

Status quotaSets(Quota& quota, const std::vector<std::string>& settings) {
  for (const auto& s : settings) {
    auto set = quotaSetting(s);
    if (!set) {
      return fail(goQuote(s) +
                  ": use runner|test . vms|ram|disk|cores = number (GB for ram and disk; cores: "
                  "vCPUs of all the class's VMs together; 0 = no limit)");
    }
    // A later setting for the same key replaces an earlier one.
    quota[set->first] = set->second;
  }
  return {};
}

std::string quotaLine(const Quota& quota) {
  static const std::pair<const char*, const char*> labels[] = {
      {"test_vms", "test VMs"},
      {"test_ram_gb", "GB test RAM"},
      {"test_disk_gb", "GB test disk"},
      {"test_cores", "test cores"},
      {"runner_vms", "runners"},
      {"runner_ram_gb", "GB runner RAM"},
      {"runner_disk_gb", "GB runner disk"},
      {"runner_cores", "runner cores"},
  };
  std::string line;
  for (const auto& [key, label] : labels) {
    auto it = quota.find(key);
    // Zero and negative values are left out. A quota where every value is left out prints "no
    // limit". Example: test_vms 2 and runner_cores 0 give "2 test VMs".
    if (it == quota.end() || it->second <= 0) continue;
    if (!line.empty()) line += ", ";
    line += goSprintf("%v %s", it->second, label);
  }
  return line.empty() ? "no limit" : line;
}

}  // namespace morvend
