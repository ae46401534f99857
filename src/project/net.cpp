/*
 * Reads and tests IPv4 prefixes for the subnet rules. parsePrefix turns "a.b.c.d/n" into a Prefix
 * whose address holds the first octet in its top eight bits, as net() builds the fixed tables.
 * Every test then compares addresses under mask(bits): contains, canonical, privateNet against the
 * private ranges, and reservedNet against the lab's networks.
 */
#include "project/net.hpp"

#include <charconv>

#include "cli/go_printf.hpp"

namespace morvend::project {

namespace {

// The zero case is separate because shifting a 32-bit value by 32 is undefined; for 24 bits the
// mask is 0xFFFFFF00.
uint32_t mask(int bits) {
  return bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
}

// A decimal number without sign or leading zeros, at most max.
std::optional<unsigned> number(std::string_view s, unsigned max) {
  // Refusing more than three characters before from_chars keeps every value small; "0" passes,
  // "01" and "007" fail.
  if (s.empty() || s.size() > 3 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v > max) return std::nullopt;
  return v;
}

constexpr Prefix net(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int bits) {
  return Prefix{(a << 24) | (b << 16) | (c << 8) | d, bits};
}

constexpr Prefix privateRanges[] = {net(10, 0, 0, 0, 8), net(172, 16, 0, 0, 12),
                                    net(192, 168, 0, 0, 16)};
constexpr Prefix labNets[] = {net(172, 16, 0, 0, 16), net(10, 128, 0, 0, 12),
                              net(10, 240, 0, 0, 15)};

}  // namespace

std::string Prefix::str() const {
  return goSprintf("%v.%v.%v.%v/%v", addr >> 24, (addr >> 16) & 255, (addr >> 8) & 255, addr & 255,
                   bits);
}

bool Prefix::contains(uint32_t a) const {
  return (a & mask(bits)) == (addr & mask(bits));
}

std::optional<Prefix> parsePrefix(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view a = text.substr(0, slash);
  auto bits = number(text.substr(slash + 1), 32);
  if (!bits) return std::nullopt;
  uint32_t addr = 0;
  // The first three parts must each end at a dot and the fourth must have none, so "1.2.3/8" fails
  // on its third part and "1.2.3.4.5/8" on its fourth.
  for (int part = 0; part < 4; ++part) {
    auto dot = a.find('.');
    std::string_view octet = part < 3 ? a.substr(0, dot) : a;
    if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
    auto v = number(octet, 255);
    if (!v) return std::nullopt;
    addr = (addr << 8) | *v;
    if (part < 3) a.remove_prefix(dot + 1);
  }
  return Prefix{addr, static_cast<int>(*bits)};
}

bool canonical(const Prefix& p) {
  return (p.addr & ~mask(p.bits)) == 0;
}

bool privateNet(const Prefix& p) {
  for (const auto& r : privateRanges) {
    if (r.contains(p.addr) && p.bits >= r.bits) return true;
  }
  return false;
}

// Two prefixes overlap exactly when one holds the other's base address, so both directions are
// tested.
bool reservedNet(const Prefix& p) {
  for (const auto& r : labNets) {
    if (p.contains(r.addr) || r.contains(p.addr)) return true;
  }
  return false;
}

}  // namespace morvend::project
