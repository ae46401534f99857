/*
 * Removes a trailing "/" from the name of a tar directory entry that is given as whole 512-byte
 * blocks. stripDirSlash first has mendPaxHeader rebuild a leading pax "x" header: mendRecords
 * parses its records and paxRecord re-encodes any it changes. It then trims the name field of the
 * last block, and each header it rewrites gets a new checksum from writeChecksum. Input of any
 * shape it does not match is left unchanged.
 */
#include "runner/tar_dir_name.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace morvend {

namespace {

constexpr size_t block = 512;
constexpr size_t nameAt = 0, nameLen = 100;
constexpr size_t sizeAt = 124, sizeLen = 12;
constexpr size_t sumAt = 148, sumLen = 8;
constexpr size_t typeAt = 156;

size_t fieldLength(const char* f, size_t max) {
  const void* nul = std::memchr(f, '\0', max);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - f) : max;
}

// The checksum field counts as eight spaces while all 512 bytes are summed. The snprintf limit of
// 7 writes six octal digits and a NUL, so the eighth byte keeps its space.
void writeChecksum(char* h) {
  std::memset(h + sumAt, ' ', sumLen);
  uint32_t sum = 0;
  for (size_t i = 0; i < block; ++i) sum += static_cast<unsigned char>(h[i]);
  std::snprintf(h + sumAt, 7, "%06o", sum & 0777777);  // six digits, NUL, then the space
}

// An octal size field; nullopt-like -1 when it is not plain octal.
int64_t octalSize(const char* f) {
  int64_t v = 0;
  size_t i = 0;
  while (i < sizeLen && f[i] == ' ') ++i;
  bool any = false;
  // Leading spaces are skipped and reading stops at the first non-octal byte, so "00000001750"
  // gives 1000 and an all-space field gives -1.
  for (; i < sizeLen && f[i] >= '0' && f[i] <= '7'; ++i, any = true) v = v * 8 + (f[i] - '0');
  return any ? v : -1;
}

// "len key=value\n": len counts the whole record, its own digits included.
std::string paxRecord(std::string_view kv) {
  size_t base = kv.size() + 2;
  size_t n = base + 1;
  while (n != base + std::to_string(n).size()) n = base + std::to_string(n).size();
  return std::to_string(n) + " " + std::string(kv) + "\n";
}

// The records with a trailing "/" dropped from "path"; false when they do
// not parse.
bool mendRecords(std::string_view data, std::string& out) {
  while (!data.empty()) {
    size_t space = data.find(' ');
    if (space == std::string_view::npos) return false;
    size_t len = 0;
    for (size_t i = 0; i < space; ++i) {
      if (data[i] < '0' || data[i] > '9') return false;
      len = len * 10 + static_cast<size_t>(data[i] - '0');
    }
    // The length must reach past the space, stay inside the data and end on the newline. A record
    // with no digits gives 0 and fails here.
    if (len <= space + 1 || len > data.size() || data[len - 1] != '\n') return false;
    std::string_view kv = data.substr(space + 1, len - space - 2);
    if (kv.starts_with("path=") && kv.size() > 6 && kv.back() == '/') {
      kv.remove_suffix(1);
      out += paxRecord(kv);
    } else {
      out += data.substr(0, len);
    }
    data.remove_prefix(len);
  }
  return true;
}

void mendPaxHeader(std::string& blocks) {
  char* x = blocks.data();
  if (x[typeAt] != 'x') return;
  int64_t size = octalSize(x + sizeAt);
  size_t padded = (static_cast<size_t>(size) + block - 1) / block * block;
  // Only a pax header followed by exactly its padded records and one final block is rebuilt.
  // Anything else leaves just the ustar step to run.
  if (size < 0 || block + padded + block != blocks.size()) return;
  std::string records;
  if (!mendRecords(std::string_view(blocks).substr(block, static_cast<size_t>(size)), records))
    return;
  std::string head = blocks.substr(0, block);
  std::snprintf(head.data() + sizeAt, sizeLen, "%011llo",
                static_cast<unsigned long long>(records.size()));
  writeChecksum(head.data());
  records.resize((records.size() + block - 1) / block * block, '\0');
  blocks = head + records + blocks.substr(blocks.size() - block);
}

}  // namespace

void stripDirSlash(std::string& blocks) {
  if (blocks.size() < block || blocks.size() % block != 0) return;
  if (blocks.size() > block) mendPaxHeader(blocks);
  // h is taken only after mendPaxHeader, because that call may replace the string's contents.
  char* h = blocks.data() + blocks.size() - block;
  if (h[typeAt] != '5') return;
  size_t n = fieldLength(h + nameAt, nameLen);
  // A name of "/" alone would become no name: left as it is.
  if (n < 2 || h[nameAt + n - 1] != '/') return;
  h[nameAt + n - 1] = '\0';
  writeChecksum(h);
}

}  // namespace morvend
