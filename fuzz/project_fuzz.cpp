// Any bytes through the loader and, when they load, the validator: no crash,
// no leak, no undefined behaviour, and every problem prints.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "project/load.hpp"
#include "project/validate.hpp"
#include "project/web_port.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = morvend::project::parse(text);
  if (file) {
    size_t total = 0;
    for (const auto& p : morvend::project::validate(*file)) total += p.str().size();
    (void)file->line({"scenarios", std::string(text.substr(0, 8)), "0"});
    (void)total;
  }
  (void)morvend::project::parseWebPort(text.substr(0, 64));
  return 0;
}
