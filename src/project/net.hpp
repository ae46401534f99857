#pragma once
// IPv4 prefixes as the scenario rules need them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvend::project {

struct Prefix {
  uint32_t addr = 0;
  int bits = 0;

  // The canonical text, as 192.168.50.0/24.
  std::string str() const;
  bool contains(uint32_t a) const;
  bool operator==(const Prefix&) const = default;
};

// Reads "a.b.c.d/n" strictly: dotted decimal without leading zeros, a length
// of 0 to 32 without sign or leading zeros. IPv6 forms, also those that embed
// an IPv4 address, are refused.
std::optional<Prefix> parsePrefix(std::string_view text);

// No address bit beyond the prefix length is set.
bool canonical(const Prefix& p);

// Inside 10/8, 172.16/12 or 192.168/16.
bool privateNet(const Prefix& p);

// Overlaps one of the lab's own networks.
bool reservedNet(const Prefix& p);

}  // namespace morvend::project
